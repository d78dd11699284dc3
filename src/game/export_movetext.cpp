#include "game/export_movetext.h"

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
    start_token(movetext, word.size() + first + last);
    char*& out = movetext.text.at;
    if (first) *out++ = '{';
    std::memcpy(out, word.data(), word.size());
    out += word.size();
    if (last) *out++ = '}';
    movetext.line_length += static_cast<uint32_t>(word.size() + first + last);
    first = false;
    at = end + 1;
  }
}

void finish_export_movetext(ExportMovetext& movetext, int16_t result) {
  put_token(movetext, result_text(result));
  *movetext.text.at++ = '\n';
  *movetext.text.at++ = '\n';
  commit_movetext(movetext.text, export_movetext_room);
}
