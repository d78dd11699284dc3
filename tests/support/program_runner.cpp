#include "support/program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
  // Setting the descriptor to -1 makes a second close do nothing. Without that, the destructor
  // could close a number the system has since given to another file.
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
    // The 16 characters compared include the "=", so a variable whose name merely begins with
    // POSIXLY_CORRECT is kept.
    if (std::strncmp(*entry, "POSIXLY_CORRECT=", 16) != 0) entries.emplace_back(*entry);
  }
  if (options.posixly_correct) entries.emplace_back("POSIXLY_CORRECT=1");
  for (const auto& extra : options.extra_environment) entries.push_back(extra);
  return entries;
}

// The pointers refer to the strings' own buffers, so `texts` must stay alive and unchanged until
// exec. The final null is how execve finds the end of the list.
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
  // dup2 leaves descriptors 0, 1 and 2 open across exec, while the pipe ends they were copied from
  // close by themselves.
  if (input < 0 || ::dup2(input, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) {
    error = errno;
  } else if (input != 0 && ::close(input) != 0) {
    // When descriptor 0 was free, open itself returned 0 and there is no spare copy; closing it
    // would take away the child's input.
    error = errno;
  } else if (directory != nullptr && ::chdir(directory) != 0) {
    // The directory changes before exec, so a relative `binary` is looked up from the new
    // directory.
    error = errno;
  } else {
    ::execve(binary, argv, envp);
    // execve returns only when it failed, so reaching this line means there is an errno to report.
    error = errno;
  }
  ssize_t ignored = ::write(report, &error, sizeof error);
  (void)ignored;
  ::_exit(127);
}

// What the reader does to the child while it reads: the signals it sends
// and how it reads standard output.
struct RunControl {
  pid_t child;
  const RunOptions& options;
  std::chrono::steady_clock::time_point last_signal{};

  // signals_sent doubles as the index of the next signal to send, which is why the order of
  // `signals` is kept.
  bool signals_pending(const RunResult& result) const {
    return result.signals_sent < options.signals.size();
  }
};

// A file that does not exist yet gives an error and counts as not due, so the program may create
// it later.
bool signal_due(const SignalSend& signal, const RunResult& result) {
  if (signal.file.empty()) return result.standard_output.size() >= signal.at_size;
  std::error_code error;
  uint64_t size = std::filesystem::file_size(signal.file, error);
  return !error && size >= signal.at_size;
}

void send_due_signals(RunControl& control, RunResult& result) {
  while (control.signals_pending(result)) {
    auto now = std::chrono::steady_clock::now();
    // The first signal has no predecessor and skips the gap. With a gap of 50 ms, one that falls
    // due 10 ms after the last waits for a later call.
    if (result.signals_sent > 0 && now - control.last_signal < control.options.signal_gap) return;
    const SignalSend& signal = control.options.signals[result.signals_sent];
    if (!signal_due(signal, result)) return;
    // The child has not been waited for at this point, so its process id cannot have passed to
    // another process.
    if (::kill(control.child, signal.number) != 0) throw_errno("kill");
    control.last_signal = now;
    ++result.signals_sent;
  }
}

// Whether standard output is to be read now, after `read` bytes of it.
bool reads_output(const RunControl& control, const RunResult& result) {
  const RunOptions& options = control.options;
  const size_t read = result.standard_output.size();
  // The stall ends with the last signal, after which reading resumes. The limit is checked between
  // reads, so with a limit of 1 the first read may still bring in a whole chunk.
  return !(options.stall_output_after && read >= *options.stall_output_after &&
           control.signals_pending(result));
}

// Reads both pipes as data arrives until both are closed or the deadline
// passes, sending the signals as they fall due; false at the deadline.
bool drain_pipes(Pipe& out, Pipe& err, RunResult& result, RunControl& control,
                 std::chrono::steady_clock::time_point deadline) {
  struct Stream {
    Pipe* pipe;
    std::string* text;
  } streams[2] = {{&out, &result.standard_output}, {&err, &result.standard_error}};
  const std::optional<size_t> close_after = control.options.close_output_after;
  char chunk[65536];
  for (;;) {
    send_due_signals(control, result);
    // With the only read end closed, the program's next write raises SIGPIPE or fails. The
    // captured text can exceed the limit, because chunks are kept whole.
    if (close_after && result.standard_output.size() >= *close_after) out.close_read();
    pollfd fds[2];
    int count = 0;
    Stream* polled[2];
    // Without this flag, a stalled standard output and a closed standard error would leave nothing
    // to poll and look like the end of the run.
    bool open_unread = false;  // standard output open but not read now
    for (auto& stream : streams) {
      if (stream.pipe->read_end < 0) continue;
      if (stream.pipe == &out && !reads_output(control, result)) {
        open_unread = true;
        continue;
      }
      fds[count] = {stream.pipe->read_end, POLLIN, 0};
      // `polled` runs parallel to `fds`, since a skipped stream shifts the indexes away from those
      // of `streams`.
      polled[count++] = &stream;
    }
    if (count == 0 && !open_unread) return true;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The cast drops fractions, so less than one millisecond left already counts as the deadline.
    if (left.count() <= 0) return false;
    // Signals still to send are looked at every few milliseconds.
    if (control.signals_pending(result)) left = std::min(left, std::chrono::milliseconds(2));
    // With a count of 0, during a stall, poll simply sleeps for the timeout.
    int ready = ::poll(fds, static_cast<nfds_t>(count), static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) throw_errno("poll");
    for (int i = 0; i < count; ++i) {
      // A hangup also sets revents, so the read below gets to see the end of the stream.
      if (fds[i].revents == 0) continue;
      ssize_t got = ::read(fds[i].fd, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      // End of stream and a read error both retire this pipe alone; the other is read on.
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
    // The deadline is tested after waitpid, so a child that has already ended is reaped even when
    // the time is up.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    ::usleep(2000);
  }
}

}  // namespace

TemporaryDirectory::TemporaryDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pawnshift-XXXXXX").string();
  // mkdtemp writes the chosen name over the X characters, so it needs the string's writable
  // buffer.
  if (::mkdtemp(pattern.data()) == nullptr) throw_errno("mkdtemp");
  path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
  // Taking an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::optional<WineProgram> wine_program() {
  const char* folder = std::getenv("PAWNSHIFT_TEST_WINDOWS");
  if (folder == nullptr || *folder == '\0') return std::nullopt;
  const std::filesystem::path windows = folder;
  return WineProgram{(windows / "wine-run").string(), (windows / "pawnshift.exe").string()};
}

std::string program_name_seen(const std::string& binary, const RunOptions& options) {
  std::optional<WineProgram> windows = wine_program();
  if (!windows) return options.program_name.value_or(binary);
  // Wine's drive Z: is the root of the file system.
  std::string name = "Z:" + std::filesystem::absolute(windows->program).lexically_normal().string();
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

RunResult run_program_at(const std::filesystem::path& binary,
                         const std::vector<std::string>& arguments, const RunOptions& options) {
  return run_command({binary.string()}, arguments, options);
}

RunResult run_command(const std::vector<std::string>& command,
                      const std::vector<std::string>& arguments, const RunOptions& options) {
  const std::filesystem::path binary = command.at(0);
  std::vector<std::string> argv_texts = command;
  if (command.size() == 1 && options.program_name) argv_texts[0] = *options.program_name;
  argv_texts.insert(argv_texts.end(), arguments.begin(), arguments.end());
  std::vector<std::string> env_texts = child_environment(options);
  std::vector<char*> argv = pointers_to(argv_texts);
  std::vector<char*> envp = pointers_to(env_texts);
  std::string binary_text = binary.string();
  std::string directory = options.working_directory.string();

  Pipe out, err, report;
  int output_file = -1;
  if (options.standard_output_file) {
    output_file =
        ::open(options.standard_output_file->c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (output_file < 0) throw_errno("open " + options.standard_output_file->string());
  }
  auto deadline = std::chrono::steady_clock::now() + options.timeout;
  pid_t child = ::fork();
  if (child < 0) throw_errno("fork");
  if (child == 0) {
    exec_child(binary_text.c_str(), argv.data(), envp.data(),
               directory.empty() ? nullptr : directory.c_str(),
               output_file >= 0 ? output_file : out.write_end, err.write_end, report.write_end);
  }
  if (output_file >= 0) ::close(output_file);
  out.close_write();
  err.close_write();
  report.close_write();

  RunResult result;
  RunControl control{child, options};
  result.timed_out = !drain_pipes(out, err, result, control, deadline);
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
