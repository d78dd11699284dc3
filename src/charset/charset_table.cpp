#include "charset/charset_table.h"

#include <algorithm>
#include <cstring>

#include "charset/builtin_charsets.h"
#include "charset/platform_charset.h"

namespace {

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether `alias` sorts before `name` in upper case, byte by byte.
bool alias_before(const CharsetAlias& alias, std::string_view name) {
  const size_t length = std::strlen(alias.name);
  for (size_t i = 0; i < length && i < name.size(); ++i) {
    const auto a = static_cast<uint8_t>(alias.name[i]);
    const auto n = static_cast<uint8_t>(ascii_upper(name[i]));
    if (a != n) return a < n;
  }
  return length < name.size();
}

bool alias_is(const CharsetAlias& alias, std::string_view name) {
  if (std::strlen(alias.name) != name.size()) return false;
  return std::equal(name.begin(), name.end(), alias.name,
                    [](char n, char a) { return ascii_upper(n) == a; });
}

}  // namespace

const CharsetTable* builtin_charset_table(std::string_view name) {
  const CharsetAlias* end = charset_aliases + charset_alias_count;
  const CharsetAlias* found = std::lower_bound(charset_aliases, end, name, alias_before);
  return found != end && alias_is(*found, name) ? found->table : nullptr;
}

bool charset_table_named(const std::string& name, CharsetTable& table) {
  if (const CharsetTable* builtin = builtin_charset_table(name)) {
    table = *builtin;
    return true;
  }
  return platform_charset_table(name, table);
}
