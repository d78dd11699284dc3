#include "driver/file_naming.h"

#include "platform/platform.h"

std::string force_bfi_extension(const std::string& argument) {
  const size_t component = platform::file_name_start(argument);
  size_t dot = argument.rfind('.');
  std::string stem =
      dot != std::string::npos && dot >= component ? argument.substr(0, dot) : argument;
  return stem + ".bfi";
}

// Cuts four characters unchecked, so the path must already end in ".bfi".
std::string base_name_of(const std::string& bfi_path) {
  return bfi_path.substr(0, bfi_path.size() - 4);
}
