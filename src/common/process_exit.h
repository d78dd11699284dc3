// The one way a run ends early. Every fatal condition (and the usage text)
// raises ProcessExit; the program's entry point catches it, writes the texts
// and returns the status, so a whole run can also be driven in-process.
#pragma once

#include <string>
#include <string_view>

struct ProcessExit {
  int status = 1;
  std::string console_text;  // for standard output
  std::string system_text;   // for standard error, after the console text
};

// The fatal reporters. Each raises ProcessExit with status 1.
[[noreturn]] void fail_read(std::string_view path);
[[noreturn]] void fail_write(std::string_view path);
// `error_number` is the errno of the failed open.
[[noreturn]] void fail_open(std::string_view path, int error_number);
// Any other fatal stop with its own message.
[[noreturn]] void stop_run(std::string console_text);
