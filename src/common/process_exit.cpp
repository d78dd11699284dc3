#include "common/process_exit.h"

#include "platform/platform.h"

void fail_read(std::string_view path) {
  stop_run("\nError reading file " + std::string(path) + "\n");
}

void fail_write(std::string_view path) {
  stop_run("\nWrite error -- " + std::string(path) + "\n");
}

void fail_open(std::string_view path, int error_number) {
  throw ProcessExit{1, "\nCan't open file " + std::string(path) + "\n",
                    ": " + platform::error_text(error_number) + "\n"};
}

void stop_run(std::string console_text) {
  throw ProcessExit{1, std::move(console_text), {}};
}
