// The whole conversion at -j 1 and at -j 3 on the same input: the two runs
// must leave the same status, console, system messages and files (the PGN,
// another output, the error database), whatever the database holds.
//
// Standard error is sent to a memory file while a run goes on, so what a
// crash there prints is lost: fuzz_conversion runs the same code with
// standard error left alone, and finds such a crash with its report.
#include <dirent.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "conversion_input.h"
#include "database/output_file.h"
#include "driver/conversion_run.h"

namespace {

struct Outcome {
  int status = 0;
  std::string console;
  std::string system_text;  // what went to standard error
  std::map<std::string, std::string> files;  // the scratch folder's, by name
};

std::string whole_memory_file(int fd) {
  std::string text;
  char chunk[4096];
  lseek(fd, 0, SEEK_SET);
  for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(got));
  return text;
}

std::string whole_file(const std::string& path) {
  std::string bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return "(unreadable)";
  char chunk[4096];
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.append(chunk, got);
  std::fclose(file);
  return bytes;
}

std::map<std::string, std::string> folder_files(const std::string& folder) {
  std::map<std::string, std::string> files;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return files;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") files[name] = whole_file(folder + "/" + name);
  }
  closedir(dir);
  return files;
}

// The outputs a run may leave, removed before it.
void remove_outputs() {
  const std::string& folder = conversion_input::scratch_folder();
  std::remove((folder + "/db.pgn").c_str());
  std::remove((folder + "/out.pgn").c_str());
  for (const char* extension : conversion_input::member_extensions) {
    std::remove((folder + "/errs" + extension).c_str());
  }
}

Outcome run_at(std::vector<std::string> args, const char* jobs) {
  remove_outputs();
  args.insert(args.begin() + 1, {"-j", jobs});
  std::vector<char*> argv = conversion_input::argv_of(args);
  Outcome outcome;
  const int console_fd = memfd_create("console", MFD_CLOEXEC);
  const int error_fd = memfd_create("standard-error", MFD_CLOEXEC);
  const int saved_error = dup(2);
  if (console_fd < 0 || error_fd < 0 || saved_error < 0) __builtin_trap();
  {
    OutputFile console(64 * 1024);
    console.attach(console_fd);
    std::fflush(stderr);
    dup2(error_fd, 2);
    outcome.status = run_program(static_cast<int>(args.size()), argv.data(), console);
    console.flush();
    std::fflush(stderr);
    dup2(saved_error, 2);
  }
  close(saved_error);
  outcome.console = whole_memory_file(console_fd);
  outcome.system_text = whole_memory_file(error_fd);
  close(console_fd);
  close(error_fd);
  outcome.files = folder_files(conversion_input::scratch_folder());
  return outcome;
}

[[noreturn]] void differ(const char* what, const std::string& one, const std::string& three) {
  size_t at = 0;
  while (at < one.size() && at < three.size() && one[at] == three[at]) ++at;
  std::fprintf(stderr, "-j 1 and -j 3 differ in %s at byte %zu (sizes %zu and %zu)\n", what, at,
               one.size(), three.size());
  __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args = conversion_input::lay_out(data, size);
  if (args.empty()) return 0;
  const Outcome one = run_at(args, "1");
  const Outcome three = run_at(args, "3");
  if (one.status != three.status) differ("the status", std::to_string(one.status), std::to_string(three.status));
  if (one.console != three.console) differ("the console", one.console, three.console);
  if (one.system_text != three.system_text) differ("standard error", one.system_text, three.system_text);
  for (const auto& [name, bytes] : one.files) {
    auto other = three.files.find(name);
    if (other == three.files.end()) differ(name.c_str(), bytes, "(missing)");
    if (other->second != bytes) differ(name.c_str(), bytes, other->second);
  }
  for (const auto& [name, bytes] : three.files) {
    if (!one.files.contains(name)) differ(name.c_str(), "(missing)", bytes);
  }
  return 0;
}
