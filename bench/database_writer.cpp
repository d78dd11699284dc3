/*
 * Writes a database as five files that grow with each game and a set written once at the end. The
 * calls must run in order: `open_database`, `append_game` for each game, then `finish_database`.
 * The running byte totals in the writer serve as the next game's start offsets, and its game count
 * goes into the closing files. A step that fails returns false with the reason in `writer.error`.
 */
#include "database_writer.h"

#include <cstring>
#include <limits>
#include <vector>

#include "little_endian.h"

namespace {

constexpr size_t stream_buffer_size = 1 << 20;
constexpr size_t game_count_offset = 49;
constexpr size_t information_size = 128;
// Bit file header: 74 bytes carried along, the name field at 74 (length,
// then 10 characters), the game count at 85; one byte per eight games follows.
constexpr size_t bit_name_offset = 74;
constexpr size_t bit_name_room = 10;
constexpr size_t bit_count_offset = 85;
constexpr size_t bit_header_size = 89;
constexpr const char* bit_extensions[] = {".bic", ".bid", ".bim", ".bis"};

bool open_stream(DatabaseWriter& writer, MemberStream& stream, const char* extension) {
  stream.path = writer.base + extension;
  stream.file = std::fopen(stream.path.c_str(), "wb");
  if (stream.file == nullptr) {
    writer.error = "cannot create " + stream.path;
    return false;
  }
  // The buffer has to be set after opening and before the first write; with a null pointer the C
  // library allocates it.
  std::setvbuf(stream.file, nullptr, _IOFBF, stream_buffer_size);
  return true;
}

bool put(DatabaseWriter& writer, MemberStream& stream, const void* data, size_t size) {
  // Success may only mean that the bytes reached the buffer, so a full disk can first show up in
  // `close_stream`.
  if (std::fwrite(data, 1, size, stream.file) == size) return true;
  writer.error = "cannot write " + stream.path;
  return false;
}

bool close_stream(DatabaseWriter& writer, MemberStream& stream) {
  const int status = std::fclose(stream.file);
  // Cleared even when closing fails, because the stream is gone either way and the destructor
  // would otherwise close it twice.
  stream.file = nullptr;
  if (status == 0) return true;
  writer.error = "cannot write " + stream.path;
  return false;
}

bool write_whole_file(DatabaseWriter& writer, const char* extension,
                      const std::vector<uint8_t>& bytes) {
  MemberStream stream;
  // If the write fails, the chain stops before `close_stream` and the destructor of `stream`
  // closes the file.
  return open_stream(writer, stream, extension) &&
         put(writer, stream, bytes.data(), bytes.size()) && close_stream(writer, stream);
}

// A fixed, recognisable filler for the bytes the converter does not interpret.
std::vector<uint8_t> filler(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  // The cast wraps at 256, so the pattern runs on through any size.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + 7 * i);
  return bytes;
}

std::string file_name_of(const std::string& base) {
  // "out/bench" gives "bench"; a base without a slash is returned whole.
  const size_t slash = base.find_last_of('/');
  return slash == std::string::npos ? base : base.substr(slash + 1);
}

std::vector<uint8_t> bit_file(const std::string& name, uint32_t game_count, uint8_t seed) {
  std::vector<uint8_t> bytes = filler(bit_header_size, seed);
  const size_t name_length = std::min(name.size(), bit_name_room);
  bytes[bit_name_offset] = static_cast<uint8_t>(name_length);
  // All ten characters are cleared first, so a short name is followed by zeros instead of filler.
  std::memset(&bytes[bit_name_offset + 1], 0, bit_name_room);
  std::memcpy(&bytes[bit_name_offset + 1], name.data(), name_length);
  store_u32(&bytes[bit_count_offset], game_count);
  // Rounds up to whole bytes: 9 games need 2, and 1,000,000 games need 125,000 after the 89-byte
  // header. The added bytes are zero.
  bytes.resize(bit_header_size + (static_cast<size_t>(game_count) + 7) / 8, 0);
  return bytes;
}

}  // namespace

bool open_database(DatabaseWriter& writer, const std::string& base) {
  writer.base = base;
  // Stops at the first file that cannot be created; those already open are closed when the writer
  // is destroyed.
  return open_stream(writer, writer.headers, ".bgh") &&
         open_stream(writer, writer.score_offsets, ".bba") &&
         open_stream(writer, writer.scores, ".bgb") &&
         open_stream(writer, writer.capture_offsets, ".bma") &&
         open_stream(writer, writer.captures, ".bgm");
}

bool append_game(DatabaseWriter& writer, const BenchGame& game) {
  const std::vector<uint8_t>& score = game.source->score;
  constexpr uint64_t offset_limit = std::numeric_limits<uint32_t>::max();
  // Checked before anything is written, and against the totals after this game, so the next game's
  // start offsets are sure to fit in 32 bits too.
  if (writer.score_bytes + score.size() > offset_limit ||
      writer.capture_bytes + game.capture_length > offset_limit ||
      writer.game_count == std::numeric_limits<uint32_t>::max()) {
    writer.error = "the database would pass the 32-bit offsets";
    return false;
  }
  uint8_t score_offset[4], capture_offset[4];
  // A game's offset is the total before it: if the first score has 100 bytes, the offsets start 0,
  // 100.
  store_u32(score_offset, static_cast<uint32_t>(writer.score_bytes));
  store_u32(capture_offset, static_cast<uint32_t>(writer.capture_bytes));
  // A failure part way leaves the five files with different numbers of games, so the caller must
  // stop rather than append again.
  if (!put(writer, writer.headers, game.header, sizeof game.header) ||
      !put(writer, writer.score_offsets, score_offset, 4) ||
      !put(writer, writer.scores, score.data(), score.size()) ||
      !put(writer, writer.capture_offsets, capture_offset, 4) ||
      !put(writer, writer.captures, game.capture_list, game.capture_length)) {
    return false;
  }
  // The totals move on only when all five writes have succeeded.
  writer.score_bytes += score.size();
  writer.capture_bytes += game.capture_length;
  ++writer.game_count;
  return true;
}

bool finish_database(DatabaseWriter& writer) {
  // Closing flushes the buffers, so write errors held back until now end the run before the
  // closing files are made.
  if (!close_stream(writer, writer.headers) || !close_stream(writer, writer.score_offsets) ||
      !close_stream(writer, writer.scores) || !close_stream(writer, writer.capture_offsets) ||
      !close_stream(writer, writer.captures)) {
    return false;
  }
  std::vector<uint8_t> information = filler(information_size, 0x31);
  store_u32(&information[game_count_offset], writer.game_count);
  if (!write_whole_file(writer, ".bfi", information) ||
      !write_whole_file(writer, ".bdy", filler(40, 0x52)) ||
      !write_whole_file(writer, ".dsc", filler(56, 0x63)) ||
      !write_whole_file(writer, ".ndx", filler(64, 0x74))) {
    return false;
  }
  const std::string name = file_name_of(writer.base);
  uint8_t seed = 0x85;
  for (const char* extension : bit_extensions) {
    // The seed rises from 0x85 to 0x88, giving each bit file its own filler.
    if (!write_whole_file(writer, extension, bit_file(name, writer.game_count, seed++))) {
      return false;
    }
  }
  return true;
}
