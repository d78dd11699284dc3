#include "support/program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace {

[[noreturn]] void throw_errno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Both ends close on exec, so no child inherits another run's pipe.
struct Pipe {
  int read_end = -1;
  int write_end = -1;
  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw_errno("pipe");
    read_end = fds[0];
    write_end = fds[1];
  }
  ~Pipe() {
    close_read();
    close_write();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  void close_read() {
    if (read_end >= 0) ::close(read_end);
    read_end = -1;
  }
  void close_write() {
    if (write_end >= 0) ::close(write_end);
    write_end = -1;
  }
};

std::vector<std::string> child_environment(const RunOptions& options) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "POSIXLY_CORRECT=", 16) != 0) entries.emplace_back(*entry);
  }
  if (options.posixly_correct) entries.emplace_back("POSIXLY_CORRECT=1");
  for (const auto& extra : options.extra_environment) entries.push_back(extra);
  return entries;
}

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Between fork and exec only async-signal-safe calls; a failure is sent to
// the parent as an errno through `report`.
[[noreturn]] void exec_child(const char* binary, char* const* argv, char* const* envp,
                             const char* directory, int out, int err, int report) {
  int error = 0;
  int input = ::open("/dev/null", O_RDONLY);
  if (input < 0 || ::dup2(input, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) {
    error = errno;
  } else if (input != 0 && ::close(input) != 0) {
    error = errno;
  } else if (directory != nullptr && ::chdir(directory) != 0) {
    error = errno;
  } else {
    ::execve(binary, argv, envp);
    error = errno;
  }
  ssize_t ignored = ::write(report, &error, sizeof error);
  (void)ignored;
  ::_exit(127);
}

// Reads both pipes as data arrives until both are closed or the deadline
// passes; false at the deadline.
bool drain_pipes(Pipe& out, Pipe& err, RunResult& result,
                 std::chrono::steady_clock::time_point deadline) {
  struct Stream {
    Pipe* pipe;
    std::string* text;
  } streams[2] = {{&out, &result.standard_output}, {&err, &result.standard_error}};
  char chunk[65536];
  for (;;) {
    pollfd fds[2];
    int count = 0;
    Stream* polled[2];
    for (auto& stream : streams) {
      if (stream.pipe->read_end >= 0) {
        fds[count] = {stream.pipe->read_end, POLLIN, 0};
        polled[count++] = &stream;
      }
    }
    if (count == 0) return true;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    int ready = ::poll(fds, static_cast<nfds_t>(count), static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) throw_errno("poll");
    for (int i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      ssize_t got = ::read(fds[i].fd, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        polled[i]->pipe->close_read();
      } else {
        polled[i]->text->append(chunk, static_cast<size_t>(got));
      }
    }
  }
}

// A child can close its streams and still go on running: wait for it, but
// only up to the deadline. False when it is still running then.
bool wait_until(pid_t child, int& status, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) return true;
    if (done < 0 && errno != EINTR) throw_errno("waitpid");
    if (std::chrono::steady_clock::now() >= deadline) return false;
    ::usleep(2000);
  }
}

}  // namespace

TemporaryDirectory::TemporaryDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pawnshift-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw_errno("mkdtemp");
  path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

RunResult run_program_at(const std::filesystem::path& binary,
                         const std::vector<std::string>& arguments, const RunOptions& options) {
  std::vector<std::string> argv_texts{options.program_name.value_or(binary.string())};
  argv_texts.insert(argv_texts.end(), arguments.begin(), arguments.end());
  std::vector<std::string> env_texts = child_environment(options);
  std::vector<char*> argv = pointers_to(argv_texts);
  std::vector<char*> envp = pointers_to(env_texts);
  std::string binary_text = binary.string();
  std::string directory = options.working_directory.string();

  Pipe out, err, report;
  auto deadline = std::chrono::steady_clock::now() + options.timeout;
  pid_t child = ::fork();
  if (child < 0) throw_errno("fork");
  if (child == 0) {
    exec_child(binary_text.c_str(), argv.data(), envp.data(),
               directory.empty() ? nullptr : directory.c_str(), out.write_end, err.write_end,
               report.write_end);
  }
  out.close_write();
  err.close_write();
  report.close_write();

  RunResult result;
  result.timed_out = !drain_pipes(out, err, result, deadline);
  int status = 0;
  if (!result.timed_out) result.timed_out = !wait_until(child, status, deadline);
  if (result.timed_out) {
    ::kill(child, SIGKILL);
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }

  int exec_error = 0;
  if (::read(report.read_end, &exec_error, sizeof exec_error) == sizeof exec_error) {
    throw std::system_error(exec_error, std::generic_category(), "cannot run " + binary_text);
  }
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}
