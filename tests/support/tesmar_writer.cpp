/*
 * Turns a fixture description into the bytes of each member file and writes them to disk.
 * write_database builds the name library once and passes every member through apply_override,
 * which leaves it out, takes raw bytes or calls generate, and then cuts it short if asked.
 * member_bytes takes the same path without touching the disk, so tests can compare the two. The
 * numeric value of Member indexes both the extensions and the overrides, so their orders must
 * agree.
 */
#include "support/tesmar_writer.h"

#include <stdexcept>
#include <system_error>

#include "support/file_bytes.h"

namespace {

// Listed in the order of the Member enumeration, whose value is the index.
constexpr std::array<std::string_view, member_count> extensions = {
    ".bfi", ".bgh", ".bba", ".bgb", ".bma", ".bgm", ".lib",
    ".bdy", ".dsc", ".ndx", ".bic", ".bid", ".bim", ".bis"};

constexpr size_t bfi_count_offset = 49;
// A length byte sits at 74 and the name's room at 75 to 84. The count follows at 85 to 88, which
// makes the header 89 bytes long.
constexpr size_t bit_name_offset = 74;
constexpr size_t bit_name_room = 10;
constexpr size_t bit_count_offset = 85;

// An error database takes 40, 56 and 64 bytes of these; longer files show
// whether it took too many.
static_assert(bdy_length > 40 && dsc_length > 56 && ndx_length > 64);
// The count at 49 takes four bytes, so the file must reach at least 53.
static_assert(bfi_length >= 53);

// A distinct filler pattern per member, so one member's bytes never pass for
// another's.
uint32_t member_seed(Member member) { return 0xB0 + 13 * static_cast<uint32_t>(member); }

// A set game_count wins over the real number, so a test can declare a count that its games do not
// match.
uint32_t declared_count(const FixtureDatabase& database) {
  return database.game_count.value_or(static_cast<uint32_t>(database.games.size()));
}

// The offset file and the data file of per-game byte strings laid back to back.
void lay_out(const FixtureDatabase& database, bool scores, Bytes& offsets, Bytes& data) {
  for (const auto& game : database.games) {
    const Bytes& part = scores ? game.score : game.captures;
    // The offset is taken before the part is appended. An empty part adds no data, so the next
    // game gets the same offset.
    append_u32le(offsets, static_cast<uint32_t>(data.size()));
    data.insert(data.end(), part.begin(), part.end());
  }
}

Bytes bit_file(const FixtureDatabase& database, Member member) {
  if (database.database_name.size() > bit_name_room) {
    throw std::invalid_argument("the database name has room for 10 characters");
  }
  // One byte per eight games, rounded up: 8 games give 1 byte and 9 give 2. This follows the games
  // present, not the declared count.
  size_t groups = (database.games.size() + 7) / 8;
  Bytes bytes = filler_bytes(bit_file_header_length + groups, member_seed(member));
  bytes[bit_name_offset] = static_cast<uint8_t>(database.database_name.size());
  // A name shorter than ten characters leaves filler in the rest of its room; only the length byte
  // tells where it ends.
  std::copy(database.database_name.begin(), database.database_name.end(),
            bytes.begin() + bit_name_offset + 1);
  store_u32le_at(bytes, bit_count_offset, declared_count(database));
  return bytes;
}

Bytes generate(const FixtureDatabase& database, Member member, const LibraryImage& library) {
  Bytes bytes;
  // lay_out produces offsets and data together; the half a member does not need lands here and is
  // dropped.
  Bytes unused;
  switch (member) {
    case Member::bfi:
      bytes = filler_bytes(bfi_length, member_seed(member));
      store_u32le_at(bytes, bfi_count_offset, declared_count(database));
      return bytes;
    case Member::bgh:
      for (const auto& game : database.games) {
        Bytes record = header_bytes(game.header);
        bytes.insert(bytes.end(), record.begin(), record.end());
      }
      return bytes;
    case Member::bba:
      lay_out(database, true, bytes, unused);
      return bytes;
    case Member::bgb:
      lay_out(database, true, unused, bytes);
      return bytes;
    case Member::bma:
      lay_out(database, false, bytes, unused);
      return bytes;
    case Member::bgm:
      lay_out(database, false, unused, bytes);
      return bytes;
    case Member::lib:
      return library.bytes;
    case Member::bdy:
      return filler_bytes(bdy_length, member_seed(member));
    case Member::dsc:
      return filler_bytes(dsc_length, member_seed(member));
    case Member::ndx:
      return filler_bytes(ndx_length, member_seed(member));
    case Member::bic:
    case Member::bid:
    case Member::bim:
    case Member::bis:
      return bit_file(database, member);
  }
  throw std::invalid_argument("no such member");
}

// Omission wins over everything else. Raw bytes skip generate altogether, so its checks, such as
// the name length, do not apply. Truncation comes last and only ever shortens.
std::optional<Bytes> apply_override(const FixtureDatabase& database, Member member,
                                    const LibraryImage& library) {
  const MemberOverride& change = database.overrides[static_cast<size_t>(member)];
  if (change.omit) return std::nullopt;
  Bytes bytes = change.raw ? *change.raw : generate(database, member, library);
  if (change.truncate_at && *change.truncate_at < bytes.size()) bytes.resize(*change.truncate_at);
  return bytes;
}

}  // namespace

std::string_view member_extension(Member member) {
  return extensions.at(static_cast<size_t>(member));
}

std::filesystem::path member_path(const std::filesystem::path& base, Member member) {
  std::filesystem::path path = base;
  // Appending keeps the whole base name, even one with a dot in it, where replace_extension would
  // cut it.
  path += std::string(member_extension(member));
  return path;
}

// The order of the appends is the record layout: nine 16-bit fields fill bytes 0 to 17, unused_18
// takes 18 to 21 and the move count 22 to 23. Casting the signed fields keeps their bit pattern,
// so -2 is stored as FE FF.
Bytes header_bytes(const FixtureHeader& h) {
  Bytes b;
  append_u16le(b, h.white_name);
  append_u16le(b, h.black_name);
  append_u16le(b, static_cast<uint16_t>(h.result));
  append_u16le(b, static_cast<uint16_t>(h.year));
  append_u16le(b, h.site_name);
  append_u16le(b, h.event_name);
  append_u16le(b, static_cast<uint16_t>(h.round));
  append_u16le(b, h.unused_14);
  append_u16le(b, h.eco);
  append_u32le(b, h.unused_18);
  append_u16le(b, static_cast<uint16_t>(h.move_count));
  return b;
}

std::optional<Bytes> member_bytes(const FixtureDatabase& database, Member member) {
  LibraryImage library;
  // Only ".lib" looks at the library, so the others are spared building it.
  if (member == Member::lib) library = build_name_library(database.library);
  return apply_override(database, member, library);
}

WrittenDatabase write_database(const std::filesystem::path& base_without_extension,
                               const FixtureDatabase& database) {
  WrittenDatabase written{base_without_extension, build_name_library(database.library)};
  for (Member member : all_members) {
    std::filesystem::path path = member_path(base_without_extension, member);
    if (auto bytes = apply_override(database, member, written.library)) {
      write_file_bytes(path, *bytes);
    } else {
      std::error_code ignored;
      // A file left by an earlier write to the same base would otherwise make an omitted member
      // seem present.
      std::filesystem::remove(path, ignored);
    }
  }
  return written;
}
