// Stopping a run safely. While a conversion runs, a stop request only notes
// its number: SIGINT, SIGTERM or SIGHUP on POSIX; on Windows Ctrl-C,
// Ctrl-Break and closing the console window, noted as those three. The run
// looks at the note between games and then ends as at the end of the games,
// with every file finished. A second request ends the process at once, by
// the platform's default action.
#pragma once

#include <atomic>
#include <memory>

// The numbers a stop is noted by, the exit status being 128 plus the number:
// POSIX's signal numbers, on Windows too.
inline constexpr int stop_by_interrupt = 2;   // SIGINT, Ctrl-C
inline constexpr int stop_by_terminate = 15;  // SIGTERM, Ctrl-Break
inline constexpr int stop_by_hangup = 1;      // SIGHUP, the console window closed

// The number of the stop that asked the run to stop, 0 while none has.
// Written only by the handler; a stop is an event of the whole process, so
// the note is the process's one (lock-free, so a signal handler may set it).
using InterruptionNote = std::atomic<int>;
static_assert(InterruptionNote::is_always_lock_free);
const InterruptionNote& interruption_note();
inline int interrupted_signal() { return interruption_note(); }
// Forgets a stop noted, for a further run in the same process.
void reset_interruption();

// The handlers of one conversion: `install` clears the note and takes the
// three stops (and on POSIX SIGPIPE, ignored, when asked: a closed pipe then
// shows as a failed write, EPIPE, as it always does on Windows); destruction
// puts back what was there before, so an in-process caller keeps its own.
class InterruptionHandlers {
 public:
  InterruptionHandlers();
  ~InterruptionHandlers();
  InterruptionHandlers(const InterruptionHandlers&) = delete;
  InterruptionHandlers& operator=(const InterruptionHandlers&) = delete;

  // Once per object.
  void install(bool ignore_broken_pipe);

 private:
  struct Previous;  // what the platform had before
  std::unique_ptr<Previous> previous_;
};
