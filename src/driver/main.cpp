// pawnshift: converts a Tesmar 1.3 database to a PGN file.
#include <string>
#include <vector>

#include "database/output_file.h"
#include "driver/conversion_run.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  platform::Utf8Console utf8_console;
  std::vector<std::string> arguments = platform::program_arguments(argc, argv);
  std::vector<char*> argument_pointers;
  for (std::string& argument : arguments) argument_pointers.push_back(argument.data());
  argument_pointers.push_back(nullptr);
  OutputFile console(64 * 1024);
  console.attach(platform::standard_output());
  int status = run_program(static_cast<int>(arguments.size()), argument_pointers.data(), console);
  console.flush();
  return status;
}
