// Stopping a run safely. While a conversion runs, SIGINT, SIGTERM and SIGHUP
// only note the signal's number; the run looks at the note between games and
// then ends as at the end of the games, with every file finished. A second
// signal ends the process at once, by the signal's default action.
#pragma once

#include <signal.h>

#include <atomic>
#include <csignal>

// The number of the signal that asked the run to stop, 0 while none has.
// Written only by the handler; a signal is an event of the whole process,
// so the note is the process's one. Atomic, as the handler may run on one
// thread while another, handing games on, reads it; lock-free, so the
// handler may write it.
using InterruptionNote = std::atomic<std::sig_atomic_t>;
static_assert(InterruptionNote::is_always_lock_free);
const InterruptionNote& interruption_note();
inline int interrupted_signal() { return interruption_note(); }
// Forgets a signal noted, for a further run in the same process.
void reset_interruption();

// The handlers of one conversion: `install` clears the note and takes the
// three signals (and SIGPIPE, ignored, when asked: a closed pipe then shows
// as a failed write, EPIPE); destruction puts back the dispositions that
// were there before, so an in-process caller keeps its own.
class InterruptionHandlers {
 public:
  InterruptionHandlers() = default;
  ~InterruptionHandlers();
  InterruptionHandlers(const InterruptionHandlers&) = delete;
  InterruptionHandlers& operator=(const InterruptionHandlers&) = delete;

  // Once per object.
  void install(bool ignore_broken_pipe);

  static constexpr int handled_count = 4;  // the three stop signals and SIGPIPE

 private:
  struct sigaction previous_[handled_count] = {};
  bool replaced_[handled_count] = {};
};
