// The whole conversion: one input split into the member files of a database
// and a choice of options, converted in-process in a scratch folder. A fatal
// condition must come out as the program's own status, never as a crash.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "conversion_input.h"
#include "database/output_file.h"
#include "driver/conversion_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args = conversion_input::lay_out(data, size);
  if (args.empty()) return 0;
  std::vector<char*> argv = conversion_input::argv_of(args);

  OutputFile console(64 * 1024);
  int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  console.attach(null_fd);
  int status = run_program(static_cast<int>(args.size()), argv.data(), console);
  console.flush();
  close(null_fd);
  if (status != 0 && status != 1) __builtin_trap();
  return 0;
}
