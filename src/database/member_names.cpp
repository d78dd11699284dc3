#include "database/member_names.h"

#include "platform/platform.h"

std::string with_upper_case_extension(const std::string& path) {
  std::string name = path;
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot < platform::file_name_start(name)) return name;
  for (size_t letter = dot + 1; letter < name.size(); ++letter) {
    if (name[letter] >= 'a' && name[letter] <= 'z')
      name[letter] = static_cast<char>(name[letter] - 'a' + 'A');
  }
  return name;
}
