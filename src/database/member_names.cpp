#include "database/member_names.h"

#include "platform/platform.h"

std::string with_upper_case_extension(const std::string& path) {
  std::string name = path;
  for (size_t at = name.size(); at > 0; --at) {
    const char c = name[at - 1];
    if (platform::is_path_separator(c)) break;
    if (c == '.') {
      for (size_t letter = at; letter < name.size(); ++letter) {
        if (name[letter] >= 'a' && name[letter] <= 'z')
          name[letter] = static_cast<char>(name[letter] - 'a' + 'A');
      }
      break;
    }
  }
  return name;
}
