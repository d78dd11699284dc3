#include "driver/pgn_writer.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::string_view result_texts[] = {"*", "1/2-1/2", "1-0", "0-1", "*"};

// `text` at `at`; gives the end.
char* put_text(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

// "%4.4d": at least four digits, zero-filled, signed (at most 6 bytes).
char* put_year(char* at, int16_t year) {
  if (year > 0 && year < 10000) {
    for (int i = 3; i >= 0; --i, year = static_cast<int16_t>(year / 10)) {
      at[i] = static_cast<char>('0' + year % 10);
    }
    return at + 4;
  }
  char text[16];
  int length = std::snprintf(text, sizeof text, "%4.4d", year);
  return put_text(at, std::string_view(text, static_cast<size_t>(length)));
}

std::string_view cached_tag_value(NameSource& names, int group, uint16_t number,
                                  LibraryPart pointers, LibraryPart strings) {
  std::vector<uint32_t>& offsets = names.cache.offset[group];
  if (offsets.empty()) offsets.assign(65536, TagValueCache::unknown);
  std::string& pool = names.cache.pool;
  uint32_t& offset = offsets[number];
  if (offset == TagValueCache::unknown) {
    NameBuffer name;
    lookup_name(names.lib, names.lib_path, names.library, number, pointers, strings, name);
    offset = static_cast<uint32_t>(pool.size());
    pool.append(2, '\0');  // the length, known once the value is written
    append_tag_value(name, pool);
    const size_t length = pool.size() - offset - 2;  // at most 510 bytes
    pool[offset] = static_cast<char>(length & 0xFF);
    pool[offset + 1] = static_cast<char>(length >> 8);
  }
  const auto* length = reinterpret_cast<const uint8_t*>(pool.data() + offset);
  return std::string_view(pool.data() + offset + 2, length[0] | (length[1] << 8));
}

char* put_name_tag(char* at, std::string_view tag, std::string_view value) {
  at = put_text(at, tag);
  at = put_text(at, value);
  return put_text(at, "\"]");
}

}  // namespace

void reserve_tag_values(TagValueCache& cache, uint64_t library_size) {
  constexpr uint64_t most = 64u << 20;
  cache.pool.reserve(static_cast<size_t>(library_size < most ? library_size : most));
}

std::string_view result_text(int16_t result) {
  return result >= 1 && result <= 4 ? result_texts[result] : result_texts[0];
}

bool format_eco(uint16_t word, char* text) {
  unsigned letter = word >> 13;
  unsigned opening = (word >> 6) & 127;
  unsigned sub_code = word & 63;
  if (letter == 0 || letter > 5 || opening > 99) return false;
  text[0] = static_cast<char>('A' + letter - 1);
  text[1] = static_cast<char>('0' + opening / 10);
  text[2] = static_cast<char>('0' + opening % 10);
  int length = 3;
  if (sub_code >= 1 && sub_code <= 62) {
    text[3] = '/';
    text[4] = static_cast<char>('0' + sub_code / 10);
    text[5] = static_cast<char>('0' + sub_code % 10);
    length = 6;
  }
  text[length] = '\0';
  return true;
}

void append_tag_value(const NameBuffer& name, std::string& out) {
  size_t shown = 0;
  while (shown < name.length && name.text[shown] != 0) ++shown;
  // Every byte gives at most two, so the value is made here and appended once.
  char value[2 * sizeof name.text];
  size_t length = name.length - shown;
  std::memset(value, ' ', length);
  for (size_t i = 0; i < shown; ++i) {
    const uint8_t c = name.text[i];
    if (c == '\\' || c == '"') {
      value[length++] = '\\';
      value[length++] = static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      value[length++] = ' ';
    } else {
      value[length++] = static_cast<char>(c);
    }
  }
  out.append(value, length);
}

std::string tag_value_of(const NameBuffer& name) {
  std::string value;
  append_tag_value(name, value);
  return value;
}

// The tag section is at most this long: four names of at most 510 bytes
// with their tags (9 + 510 + 2), the date (22), round (17), result (19) and
// ECO (15) tags.
constexpr size_t tag_section_room = 4 * (9 + 510 + 2) + 22 + 17 + 19 + 15;

void write_tag_section(PgnWriter& pgn, const GameHeader& header, NameSource& names) {
  OutputFile& out = pgn.file;
  // The whole section is written straight into the buffer, and what is
  // written is committed before each name is looked up: each name is looked
  // up just before it is written, in tag order, so a broken library fails at
  // the same tag as it would without the cache, with all before it in the
  // .pgn. (No lookup touches the .pgn's buffer.)
  char* const start = out.reserve(tag_section_room);
  char* at = start;
  at = put_name_tag(at, "\n[Event \"",
                    cached_tag_value(names, 2, header.event_name, pointers_to_events, events));
  out.commit(static_cast<size_t>(at - start));
  char* committed = at;
  at = put_name_tag(at, "\n[Site \"",
                    cached_tag_value(names, 1, header.site_name, pointers_to_sites, sites));
  if (header.year == 0) {
    at = put_text(at, "\n[Date \"????.??.??\"]");
  } else {
    at = put_text(at, "\n[Date \"");
    at = put_year(at, header.year);
    at = put_text(at, ".??.??\"]");
  }
  if (header.round == 0) {
    at = put_text(at, "\n[Round \"?\"]");
  } else {
    at = put_text(at, "\n[Round \"");
    at = std::to_chars(at, at + 6, static_cast<int>(header.round)).ptr;
    at = put_text(at, "\"]");
  }
  out.commit(static_cast<size_t>(at - committed));
  committed = at;
  at = put_name_tag(
      at, "\n[White \"",
      cached_tag_value(names, 0, header.white_name, pointers_to_names, LibraryPart::names));
  out.commit(static_cast<size_t>(at - committed));
  committed = at;
  at = put_name_tag(
      at, "\n[Black \"",
      cached_tag_value(names, 0, header.black_name, pointers_to_names, LibraryPart::names));
  at = put_text(at, "\n[Result \"");
  at = put_text(at, result_text(header.result));
  at = put_text(at, "\"]");
  char eco[8];
  if (format_eco(header.eco, eco)) {
    at = put_text(at, "\n[ECO \"");
    at = put_text(at, std::string_view(eco));
    at = put_text(at, "\"]");
  }
  out.commit(static_cast<size_t>(at - committed));
}

void write_game_result(PgnWriter& pgn, int16_t result) {
  pgn.file.put(' ');
  pgn.file.put(result_text(result));
  pgn.file.put('\n');
}
