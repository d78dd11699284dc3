#include "driver/pgn_writer.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr std::string_view result_texts[] = {"*", "1/2-1/2", "1-0", "0-1", "*"};

// "%4.4d": at least four digits, zero-filled, signed.
void put_year(OutputFile& out, int16_t year) {
  if (year > 0 && year < 10000) {
    char* at = out.reserve(4);
    for (int i = 3; i >= 0; --i, year = static_cast<int16_t>(year / 10)) {
      at[i] = static_cast<char>('0' + year % 10);
    }
    out.commit(4);
    return;
  }
  char text[16];
  int length = std::snprintf(text, sizeof text, "%4.4d", year);
  out.put(std::string_view(text, static_cast<size_t>(length)));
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

void put_name_tag(OutputFile& out, std::string_view tag, std::string_view value) {
  out.put(tag);
  out.put(value);
  out.put("\"]");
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

void write_tag_section(PgnWriter& pgn, const GameHeader& header, NameSource& names) {
  OutputFile& out = pgn.file;
  // Each name is looked up just before it is written, in tag order, so a
  // broken library fails at the same tag as it would without the cache.
  put_name_tag(out, "\n[Event \"",
               cached_tag_value(names, 2, header.event_name, pointers_to_events, events));
  put_name_tag(out, "\n[Site \"",
               cached_tag_value(names, 1, header.site_name, pointers_to_sites, sites));
  if (header.year == 0) {
    out.put("\n[Date \"????.??.??\"]");
  } else {
    out.put("\n[Date \"");
    put_year(out, header.year);
    out.put(".??.??\"]");
  }
  if (header.round == 0) {
    out.put("\n[Round \"?\"]");
  } else {
    out.put("\n[Round \"");
    out.put_signed(header.round);
    out.put("\"]");
  }
  put_name_tag(
      out, "\n[White \"",
      cached_tag_value(names, 0, header.white_name, pointers_to_names, LibraryPart::names));
  put_name_tag(
      out, "\n[Black \"",
      cached_tag_value(names, 0, header.black_name, pointers_to_names, LibraryPart::names));
  out.put("\n[Result \"");
  out.put(result_text(header.result));
  out.put("\"]");
  char eco[8];
  if (format_eco(header.eco, eco)) {
    out.put("\n[ECO \"");
    out.put(eco);
    out.put("\"]");
  }
}

void write_game_result(PgnWriter& pgn, int16_t result) {
  pgn.file.put(' ');
  pgn.file.put(result_text(result));
  pgn.file.put('\n');
}
