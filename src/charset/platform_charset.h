// The charsets beyond the program's own tables: in a build with iconv
// (PAWNSHIFT_ICONV, platform_charset_iconv.cpp), any single-byte one the C
// library knows; in a build without it (platform_charset_none.cpp), none.
#pragma once

#include <string>

#include "charset/charset_table.h"

// Fills `table` for the charset `name`, in any spelling iconv accepts.
// False when there is no iconv, when it does not know the name, or when the
// charset is not a single-byte one that agrees with ASCII on 0x00 to 0x7F (a
// multi-byte or stateful charset, EBCDIC, UTF-16...).
bool platform_charset_table(const std::string& name, CharsetTable& table);
