// A build without iconv: only the program's own tables are known.
#include "charset/platform_charset.h"

bool platform_charset_table(const std::string&, CharsetTable&) { return false; }
