#include "error_database_fixture.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

Bytes filler(size_t count, uint32_t seed) {
  Bytes out(count);
  uint32_t state = seed * 2654435761u + 0x9E3779B9u;
  for (uint8_t& byte : out) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<uint8_t>(state >> 24);
  }
  return out;
}

Bytes read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

uint32_t u32_at(const Bytes& bytes, size_t offset) {
  if (offset + 4 > bytes.size()) throw std::out_of_range("u32_at past the end");
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(bytes[offset + i]) << (8 * i);
  return value;
}

Bytes slice(const Bytes& bytes, size_t from, size_t count) {
  if (from > bytes.size()) return {};
  size_t end = std::min(bytes.size(), from + count);
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
               bytes.begin() + static_cast<std::ptrdiff_t>(end));
}

namespace {

void store_u32(Bytes& bytes, size_t offset, uint32_t value) {
  if (offset + 4 > bytes.size()) return;  // too short to carry a count
  for (size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

void ErrorDatabaseTest::SetUp() {
  std::string pattern = (fs::temp_directory_path() / "errordb_XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  dir = pattern;
  source_base = (dir / "games").string();
  error_base = (dir / "ERRS").string();
  ASSERT_TRUE(console.create((dir / "console.txt").string()));
}

void ErrorDatabaseTest::TearDown() {
  console.close();
  source_lib.close();
  source_bfi.close();
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

void ErrorDatabaseTest::write_source(const SourceLayout& wanted) {
  layout = wanted;
  write_bytes(source_path(".lib"), filler(layout.lib_size, 1));
  Bytes bfi = filler(layout.bfi_size, 2);
  store_u32(bfi, 49, layout.game_count);
  write_bytes(source_path(".bfi"), bfi);
  write_bytes(source_path(".bdy"), filler(layout.bdy_size, 3));
  write_bytes(source_path(".dsc"), filler(layout.dsc_size, 4));
  write_bytes(source_path(".ndx"), filler(layout.ndx_size, 5));
  uint32_t seed = 6;
  for (const char* extension : bit_file_extensions) {
    Bytes bits = filler(layout.bit_file_size, seed++);
    store_u32(bits, 85, layout.game_count);
    write_bytes(source_path(extension), bits);
  }
  Bytes bma;
  uint32_t offset = 0;
  for (uint32_t length : layout.capture_lengths) {
    for (int shift = 0; shift < 32; shift += 8)
      bma.push_back(static_cast<uint8_t>(offset >> shift));
    offset += length;
  }
  write_bytes(source_path(".bma"), bma);
  write_bytes(source_path(".bgm"), filler(offset, 10));
  ASSERT_TRUE(source_lib.open(source_path(".lib")));
  ASSERT_TRUE(source_bfi.open(source_path(".bfi")));
}

void ErrorDatabaseTest::export_game(ErrorDatabase& db, uint32_t game_number, uint16_t score_length,
                                    uint32_t games_with_error) {
  Bytes head = header_bytes(game_number);
  std::copy(head.begin(), head.end(), header.bytes);
  Bytes moves = score_bytes(game_number, score_length);
  std::copy(moves.begin(), moves.end(), score.bytes);
  score.length = score_length;
  ExportedGame game{header, score, game_number, layout.game_count, games_with_error};
  export_error_game(db, source_lib, source_bfi, source_base, error_base, game, console);
}

std::string ErrorDatabaseTest::console_text() {
  console.flush();
  Bytes text = read_bytes(dir / "console.txt");
  return std::string(text.begin(), text.end());
}
