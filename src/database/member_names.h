// The names of a database's members as DOS wrote them: GAMES.BFI, GAMES.BGH.
// The program names every member with a lower-case extension; a member that
// is not there under that name is looked for with the extension in upper
// case.
#pragma once

#include <string>

// `path` with the ASCII letters of its extension (from the last '.' of its
// last component) in upper case; `path` itself when it has no extension.
std::string with_upper_case_extension(const std::string& path);
