#include "game/export_movetext.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void put_comment(ExportMovetext& movetext, std::string_view text) {
  // "{" joins the first word and "}" the last, so that no line begins or
  // ends with a blank inside the braces either.
  size_t at = 0;
  bool first = true;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(at, end - at);
    const bool last = end >= text.size();
    start_token(movetext);
    char*& out = movetext.text.at;
    if (first) *out++ = '{';
    std::memcpy(out, word.data(), word.size());
    out += word.size();
    if (last) *out++ = '}';
    first = false;
    at = end + 1;
  }
}

namespace {

// The last blank in [line, last], or `line` when there is none. The sixteen
// characters up to `last` are looked at together: a blank is nearly always
// among them, found with no branch on where.
char* last_blank_up_to(char* line, char* last) {
#if defined(__SSE2__)
  if (last - line >= 15) {
    char* const window = last - 15;
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window));
    const auto blanks = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '))));
    if (blanks != 0) return window + (31 - __builtin_clz(blanks));
    last = window;
  }
#endif
  while (last != line && *last != ' ') --last;
  return last;
}

}  // namespace

void wrap_export_lines(char* start, char* end) {
  if (start == end) return;
  *start = '\n';
  // Every blank separates two tokens, so a line ends at the last blank that
  // leaves it at most export_line_limit long: found going back from there,
  // a few characters on a line of short tokens.
  char* line = start + 1;
  while (end - line > static_cast<ptrdiff_t>(export_line_limit)) {
    char* blank = last_blank_up_to(line, line + export_line_limit);
    if (blank == line) {
      // One token longer than a line: it ends the line it begins.
      blank = line + export_line_limit + 1;
      while (blank != end && *blank != ' ') ++blank;
      if (blank == end) return;
    }
    *blank = '\n';
    line = blank + 1;
  }
}

void commit_export_movetext(ExportMovetext& movetext) {
  wrap_export_lines(movetext.text.start, movetext.text.at);
  commit_movetext(movetext.text, export_movetext_room);
}

void finish_export_movetext(ExportMovetext& movetext, int16_t result) {
  put_token(movetext, result_text(result));
  wrap_export_lines(movetext.text.start, movetext.text.at);
  *movetext.text.at++ = '\n';
  *movetext.text.at++ = '\n';
  commit_movetext(movetext.text, export_movetext_room);
}
