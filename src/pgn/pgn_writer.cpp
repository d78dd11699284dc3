#include "pgn/pgn_writer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

constexpr std::string_view result_texts[] = {"*", "1/2-1/2", "1-0", "0-1", "*"};

// A short text kept in `Size` bytes, all stored at once: the room written
// to holds the bytes past the text, which what comes next overwrites.
template <size_t Size>
struct FixedText {
  char bytes[Size] = {};
  size_t length = 0;
};

template <size_t Size>
constexpr FixedText<Size> fixed_text(std::string_view first, std::string_view second = {},
                                     std::string_view third = {}) {
  FixedText<Size> text;
  for (std::string_view part : {first, second, third}) {
    for (char c : part) text.bytes[text.length++] = c;
  }
  return text;
}

template <size_t Size>
char* put_fixed(char* at, const FixedText<Size>& text) {
  std::memcpy(at, text.bytes, Size);
  return at + text.length;
}

// The result tag and the result after the movetext, by `result_index`.
template <size_t Size>
constexpr std::array<FixedText<Size>, 5> result_lines(std::string_view before,
                                                      std::string_view after) {
  std::array<FixedText<Size>, 5> lines{};
  for (size_t i = 0; i < lines.size(); ++i) {
    lines[i] = fixed_text<Size>(before, result_texts[i], after);
  }
  return lines;
}
constexpr auto result_tags = result_lines<24>("\n[Result \"", "\"]");
constexpr auto game_results = result_lines<16>(" ", "\n");

// Results other than 1 to 4 are unknown ones, written as 0 is.
size_t result_index(int16_t result) {
  return result >= 1 && result <= 4 ? static_cast<size_t>(result) : 0;
}

// `text` at `at`; gives the end.
char* put_text(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

// "00" to "99".
constexpr std::array<char[2], 100> make_two_digits() {
  std::array<char[2], 100> digits{};
  for (int i = 0; i < 100; ++i) {
    digits[i][0] = static_cast<char>('0' + i / 10);
    digits[i][1] = static_cast<char>('0' + i % 10);
  }
  return digits;
}
constexpr std::array<char[2], 100> two_digits = make_two_digits();

// "%4.4d": at least four digits, zero-filled, signed (at most 6 bytes).
char* put_year(char* at, int16_t year) {
  if (year > 0 && year < 10000) {
    std::memcpy(at, two_digits[year / 100], 2);
    std::memcpy(at + 2, two_digits[year % 100], 2);
    return at + 4;
  }
  char text[16];
  int length = std::snprintf(text, sizeof text, "%4.4d", year);
  return put_text(at, std::string_view(text, static_cast<size_t>(length)));
}

// A round other than 0, at most 6 bytes.
char* put_round(char* at, int16_t round) {
  if (round > 0 && round < 10) {
    *at = static_cast<char>('0' + round);
    return at + 1;
  }
  if (round >= 10 && round < 100) {
    std::memcpy(at, two_digits[round], 2);
    return at + 2;
  }
  return std::to_chars(at, at + 6, static_cast<int>(round)).ptr;
}

// The ECO text of `word` into `text` (room for 7) with its closing zero;
// gives its length, 0 when there is none.
size_t eco_text(uint16_t word, char* text) {
  unsigned letter = word >> 13;
  unsigned opening = (word >> 6) & 127;
  unsigned sub_code = word & 63;
  if (letter == 0 || letter > 5 || opening > 99) return 0;
  text[0] = static_cast<char>('A' + letter - 1);
  std::memcpy(text + 1, two_digits[opening], 2);
  size_t length = 3;
  if (sub_code >= 1 && sub_code <= 62) {
    text[3] = '/';
    std::memcpy(text + 4, two_digits[sub_code], 2);
    length = 6;
  }
  text[length] = '\0';
  return length;
}

// The longest tag value: a name has at most 255 bytes, and each gives at
// most two (an escaped '\\' or '"'), or three with a charset (a character
// of the Basic Multilingual Plane in UTF-8).
constexpr size_t longest_name = sizeof NameBuffer::text;
constexpr size_t most_value_size = 2 * longest_name;
constexpr size_t most_converted_value_size = 3 * longest_name;

// The room a new pool entry needs: the length, the longest value and '"]',
// and the 16 zero bytes stored after it.
constexpr size_t most_entry_size = 2 + most_converted_value_size + 2 + 16;
static_assert(most_converted_value_size + 2 <= 0xFFFF, "an entry's length takes 2 bytes");

void grow_pool(TagValueCache& cache) {
  size_t capacity = cache.pool_capacity * 2;
  if (capacity < cache.pool_size + most_entry_size) capacity = cache.pool_size + most_entry_size;
  std::unique_ptr<char[]> pool(new char[capacity]);
  if (cache.pool_size > 0) std::memcpy(pool.get(), cache.pool.get(), cache.pool_size);
  cache.pool = std::move(pool);
  cache.pool_capacity = capacity;
}

// Looks up a name met for the first time and adds its tag value to the
// pool; gives the value's offset. Kept apart, so that the writing of the
// tags of names already met has the registers to itself.
[[gnu::noinline]] uint32_t add_tag_value(NameSource& names, uint16_t number, LibraryPart pointers,
                                         LibraryPart strings) {
  TagValueCache& cache = names.cache;
  const NameText name =
      find_name(names.lib, names.lib_path, names.library, number, pointers, strings, cache.spare);
  if (cache.pool_capacity - cache.pool_size < most_entry_size) grow_pool(cache);
  char* const entry = cache.pool.get() + cache.pool_size;
  // The strings parts are 1, 4 and 7: players, sites, events.
  const CharsetTable* charset =
      cache.name_charsets == nullptr
          ? cache.charset
          : charset_of_name(*cache.name_charsets, cache.charset, strings / 3, number);
  char* end = write_tag_value(name.text, name.length, name.readable, entry + 2, charset);
  *end++ = '"';
  *end++ = ']';
  const size_t length = static_cast<size_t>(end - (entry + 2));  // at most 767 bytes
  entry[0] = static_cast<char>(length & 0xFF);
  entry[1] = static_cast<char>(length >> 8);
  // Entries lie back to back, unpadded, so that the pool stays as small as
  // the names; the zero bytes after the last one are what a 16-byte piece
  // read from it meets past its end, until the next entry takes their place.
  std::memset(end, 0, 16);
  const uint32_t offset = static_cast<uint32_t>(cache.pool_size);
  cache.pool_size += 2 + length;
  return offset;
}

// The pool entry of a name; it stays valid until the pool next grows, that
// is until the next name is looked up.
const char* cached_tag_value(NameSource& names, int group, uint16_t number, LibraryPart pointers,
                             LibraryPart strings) {
  uint32_t& offset =
      names.cache.offsets[static_cast<size_t>(group) * TagValueCache::numbers + number];
  if (offset == 0) [[unlikely]] {
    offset = add_tag_value(names, number, pointers, strings);
  }
  return names.cache.pool.get() + offset;
}

// A tag's text up to its value, at most 9 bytes (the value written next
// covers the rest of the 16).
constexpr auto event_tag = fixed_text<16>("\n[Event \"");
// In the export format no line break comes before the first tag.
constexpr auto export_event_tag = fixed_text<16>("[Event \"");
constexpr auto site_tag = fixed_text<16>("\n[Site \"");
constexpr auto white_tag = fixed_text<16>("\n[White \"");
constexpr auto black_tag = fixed_text<16>("\n[Black \"");

// A name's tag from its pool entry, in 16-byte pieces: the reservation has
// room for the bytes stored past the value, and the pool holds initialised
// bytes past every entry (the next one's, or zeros).
char* put_name_tag(char* at, const FixedText<16>& tag, const char* entry) {
  at = put_fixed(at, tag);
  const size_t length = static_cast<uint8_t>(entry[0]) | (static_cast<uint8_t>(entry[1]) << 8);
  const char* value = entry + 2;
  // Most values are copied at once.
  std::memcpy(at, value, 16);
  for (size_t done = 16; done < length; done += 16) std::memcpy(at + done, value + done, 16);
  return at + length;
}

}  // namespace

void reserve_tag_values(TagValueCache& cache, uint64_t library_size) {
  constexpr size_t entries = TagValueCache::group_count * TagValueCache::numbers;
  cache.offsets.reset(static_cast<uint32_t*>(std::calloc(entries, sizeof(uint32_t))));
  if (!cache.offsets) throw std::bad_alloc();
  constexpr uint64_t most = 64u << 20;
  const size_t capacity = static_cast<size_t>(library_size < most ? library_size : most);
  cache.pool.reset(new char[capacity + most_entry_size]);
  cache.pool_capacity = capacity + most_entry_size;
  cache.pool[0] = 0;
  cache.pool_size = 1;
}

std::string_view result_text(int16_t result) { return result_texts[result_index(result)]; }

bool format_eco(uint16_t word, char* text) { return eco_text(word, text) != 0; }

namespace {

// One byte at a time: the text up to its first zero byte, after blanks
// for the rest of the length. The blanks pad to the stored name's length in
// bytes, with or without a charset: the padding stays as wide as without
// conversion, whatever the converted text's width.
char* write_tag_value_bytewise(const uint8_t* text, size_t length, const CharsetTable* charset,
                               char* out) {
  size_t shown = 0;
  while (shown < length && text[shown] != 0) ++shown;
  size_t written = length - shown;
  std::memset(out, ' ', written);
  for (size_t i = 0; i < shown; ++i) {
    uint8_t c = text[i];
    if (c >= 0x80 && charset != nullptr) {
      const Utf8Char& utf8 = utf8_of(*charset, c);
      if (utf8.length > 1) {
        std::memcpy(out + written, utf8.bytes, utf8.length);
        written += utf8.length;
        continue;
      }
      // A character below 0x80 follows that character's rules, so that no
      // table can let an unescaped '"' or a control byte into the value.
      c = static_cast<uint8_t>(utf8.bytes[0]);
    }
    if (c == '\\' || c == '"') {
      out[written++] = '\\';
      out[written++] = static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      out[written++] = ' ';
    } else {
      out[written++] = static_cast<char>(c);
    }
  }
  return out + written;
}

#if defined(__SSE2__)
// A bit for each of 16 bytes that a tag value does not show as it is: a
// zero (which ends the text), another control byte, DEL, '"' and '\\'.
uint32_t unusual_bytes(__m128i bytes) {
  const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes);
  const __m128i quote = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'));
  const __m128i backslash = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'));
  const __m128i del = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x7F));
  return static_cast<uint32_t>(
      _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(control, quote), _mm_or_si128(backslash, del))));
}

#endif

}  // namespace

char* write_tag_value(const uint8_t* text, size_t length, size_t readable, char* out,
                      const CharsetTable* charset) {
#if !defined(__SSE2__)
  (void)readable;
  return write_tag_value_bytewise(text, length, charset, out);
#else
  // Nearly every name shows as it is: copied 16 bytes at a time (the last
  // piece may store bytes past it), and only a name with an unusual byte is
  // made one byte at a time. With a charset, the bytes 0x80 to 0xFF are
  // unusual too (their high bits).
  const uint32_t high_bytes = charset != nullptr ? 0xFFFF : 0;
  for (size_t done = 0; done < length; done += 16) {
    if (readable - done < 16) return write_tag_value_bytewise(text, length, charset, out);
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + done));
    uint32_t unusual =
        unusual_bytes(bytes) | (static_cast<uint32_t>(_mm_movemask_epi8(bytes)) & high_bytes);
    if (length - done < 16) unusual &= (1u << (length - done)) - 1;
    if (unusual != 0) return write_tag_value_bytewise(text, length, charset, out);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done), bytes);
  }
  return out + length;
#endif
}

std::string tag_value_of(const NameBuffer& name, const CharsetTable* charset) {
  // Every byte gives at most three, so the value is made here and copied once.
  char value[most_converted_value_size + 15];
  const char* end = write_tag_value(name.text, name.length, sizeof name.text, value, charset);
  return std::string(value, static_cast<size_t>(end - value));
}

// The tag section is at most this long: four names of at most
// `value_size` bytes with their tags (9 + `value_size` + 2, and up to 15
// bytes of padding stored past them), the date (22), round (17), result (19)
// and ECO (15) tags, and the bytes stored past the result or ECO tag.
constexpr size_t tag_section_room_for(size_t value_size) {
  return 4 * (9 + value_size + 2 + 15) + 22 + 17 + 19 + 15 + 16;
}
// Without a charset the room stays as narrow as the values, so the .pgn's
// buffer is written out at the same games as ever.
constexpr size_t tag_section_room = tag_section_room_for(most_value_size);
constexpr size_t converted_tag_section_room = tag_section_room_for(most_converted_value_size);

void write_tag_section(PgnOutput& pgn, const GameHeader& header, NameSource& names) {
  OutputFile& out = pgn.file;
  // The whole section is written straight into the buffer, and what is
  // written is committed before each name is looked up: each name is looked
  // up just before it is written, in tag order, so a broken library fails at
  // the same tag as it would without the cache, with all before it in the
  // .pgn. (No lookup touches the .pgn's buffer.)
  char* const start =
      out.reserve(names.cache.charset != nullptr ? converted_tag_section_room : tag_section_room);
  char* at = start;
  at = put_name_tag(at, pgn.export_format ? export_event_tag : event_tag,
                    cached_tag_value(names, 2, header.event_name, pointers_to_events, events));
  out.commit(static_cast<size_t>(at - start));
  char* committed = at;
  at = put_name_tag(at, site_tag,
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
    at = put_round(at, header.round);
    at = put_text(at, "\"]");
  }
  out.commit(static_cast<size_t>(at - committed));
  committed = at;
  at = put_name_tag(
      at, white_tag,
      cached_tag_value(names, 0, header.white_name, pointers_to_names, LibraryPart::names));
  out.commit(static_cast<size_t>(at - committed));
  committed = at;
  at = put_name_tag(
      at, black_tag,
      cached_tag_value(names, 0, header.black_name, pointers_to_names, LibraryPart::names));
  at = put_fixed(at, result_tags[result_index(header.result)]);
  // The ECO text is stored with its zero byte, 8 bytes at once.
  char eco[8];
  if (const size_t length = eco_text(header.eco, eco)) {
    at = put_text(at, "\n[ECO \"");
    std::memcpy(at, eco, sizeof eco);
    at = put_text(at + length, "\"]");
  }
  out.commit(static_cast<size_t>(at - committed));
}

void write_game_result(PgnOutput& pgn, int16_t result) {
  const FixedText<16>& line = game_results[result_index(result)];
  char* const at = pgn.file.reserve(sizeof line.bytes);
  pgn.file.commit(static_cast<size_t>(put_fixed(at, line) - at));
}
