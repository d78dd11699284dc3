// Writes a complete Tesmar database from a short description: a test states
// only its games, its names and the damage it wants; the rest gets a fixed
// default. It shares no code with the program's reader, so a misreading of
// the format cannot hide in both.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/byte_strings.h"
#include "support/library_writer.h"

// ---------------------------------------------------------------------------
// Member files

enum class Member { bfi, bgh, bba, bgb, bma, bgm, lib, bdy, dsc, ndx, bic, bid, bim, bis };
inline constexpr size_t member_count = 14;
inline constexpr std::array<Member, member_count> all_members = {
    Member::bfi, Member::bgh, Member::bba, Member::bgb, Member::bma, Member::bgm, Member::lib,
    Member::bdy, Member::dsc, Member::ndx, Member::bic, Member::bid, Member::bim, Member::bis};

std::string_view member_extension(Member member);  // ".bfi", ".bgh", ...
// `base` followed by the member's extension.
std::filesystem::path member_path(const std::filesystem::path& base, Member member);

// How one member file departs from what the description generates: replaced
// by raw bytes, left out, and/or cut short (applied after `raw`).
struct MemberOverride {
  std::optional<Bytes> raw;
  bool omit = false;
  std::optional<size_t> truncate_at;
};

// ---------------------------------------------------------------------------
// Games

// The fields of one 24-byte ".bgh" record. The two stretches the program
// does not interpret default to marker values, so a copy that loses them is
// caught.
struct FixtureHeader {
  uint16_t white_name = 0;
  uint16_t black_name = 0;
  int16_t result = 4;  // no result
  int16_t year = 0;
  uint16_t site_name = 0;
  uint16_t event_name = 0;
  int16_t round = 0;
  uint16_t unused_14 = 0xA55A;  // bytes 14-15
  uint16_t eco = 0;
  uint32_t unused_18 = 0xC3D2E1F0u;  // bytes 18-21
  int16_t move_count = 0;
};

Bytes header_bytes(const FixtureHeader& header);  // the 24 bytes as stored

struct FixtureGame {
  FixtureHeader header;
  Bytes score{0xFF};  // the end code alone
  Bytes captures;     // an empty capture list
};

// ---------------------------------------------------------------------------
// Whole database

struct FixtureDatabase {
  std::vector<FixtureGame> games;
  std::optional<uint32_t> game_count;     // in ".bfi" and the bit files; default games.size()
  std::string database_name = "FIXTURE";  // the bit files' name field, at most 10 characters
  FixtureLibrary library;
  std::array<MemberOverride, member_count> overrides{};

  MemberOverride& member(Member which) { return overrides[static_cast<size_t>(which)]; }
};

// Head lengths of the uninterpreted members as generated: longer than the
// heads an error database takes from them, so a copy of too much shows.
inline constexpr size_t bfi_length = 64;
inline constexpr size_t bdy_length = 48;
inline constexpr size_t dsc_length = 64;
inline constexpr size_t ndx_length = 80;
inline constexpr size_t bit_file_header_length = 89;

// The bytes `write_database` writes for `member`, overrides applied;
// std::nullopt when the member is omitted.
std::optional<Bytes> member_bytes(const FixtureDatabase& database, Member member);

struct WrittenDatabase {
  std::filesystem::path base;  // without extension
  LibraryImage library;        // as generated, before any ".lib" override
};

// Writes every member not omitted as `base_without_extension` + extension,
// replacing existing files; omitted members are removed if present.
WrittenDatabase write_database(const std::filesystem::path& base_without_extension,
                               const FixtureDatabase& database);
