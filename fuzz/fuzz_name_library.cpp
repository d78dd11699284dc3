// The name library from arbitrary ".lib" bytes: loaded, then looked up with
// numbers taken from the input's first bytes, quietly and as the run does. Fatal conditions are the
// program's own ProcessExit; anything else is a finding.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "database/input_file.h"
#include "database/name_library.h"
#include "database/output_file.h"
#include "common/process_exit.h"
#include "scratch_folder.h"

namespace {

const std::string& library_path() {
  static const std::string path = std::string(scratch::folder()) + "/names.lib";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  const std::string& path = library_path();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data + 8, 1, size - 8, file);
  std::fclose(file);

  InputFile lib(4096);
  if (!lib.open(path)) return 0;
  OutputFile console(4096);
  console.attach(open("/dev/null", O_WRONLY | O_CLOEXEC));
  NameLibrary library;
  try {
    load_name_library(lib, path, library, console);
    const LibraryPart groups[3][2] = {
        {pointers_to_names, names}, {pointers_to_sites, sites}, {pointers_to_events, events}};
    for (int i = 0; i < 4; ++i) {
      uint16_t number = static_cast<uint16_t>(data[2 * i] | (data[2 * i + 1] << 8));
      // The quiet reader (of -c auto) finds what the lookup finds, and fails
      // where the lookup ends the run.
      NameBuffer quiet;
      const bool read =
          read_name_quietly(lib, library, number, groups[i % 3][0], groups[i % 3][1], quiet);
      NameBuffer name;
      try {
        lookup_name(lib, path, library, number, groups[i % 3][0], groups[i % 3][1], name);
      } catch (const ProcessExit&) {
        if (read) std::abort();
        throw;
      }
      if (!read || quiet.length != name.length ||
          std::memcmp(quiet.text, name.text, name.length) != 0) {
        std::abort();
      }
    }
  } catch (const ProcessExit&) {
  }
  close(console.descriptor());
  return 0;
}
