#include "driver/interruption.h"

#include <cerrno>
#include <iterator>

namespace {

InterruptionNote note{0};

// The signals a run takes over: the three that stop it, then SIGPIPE.
constexpr int handled_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
constexpr int stop_signal_count = 3;
constexpr int broken_pipe_slot = 3;
static_assert(std::size(handled_signals) == InterruptionHandlers::handled_count);

// Only async-signal-safe calls. The first signal is noted; at a second one
// the process ends as if nothing caught it: the default action is put back
// and the signal raised again, delivered as soon as this handler returns.
extern "C" void note_stop_signal(int signal_number) {
  const int saved_errno = errno;
  if (note != 0) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal_number, &fallback, nullptr);
    raise(signal_number);
  } else {
    note = signal_number;
  }
  errno = saved_errno;
}

}  // namespace

const InterruptionNote& interruption_note() { return note; }

void reset_interruption() { note = 0; }

void InterruptionHandlers::install(bool ignore_broken_pipe) {
  reset_interruption();
  struct sigaction stop {};
  stop.sa_handler = note_stop_signal;
  // One handler at a time, whichever of the three arrives; interrupted
  // system calls go on, so no read or write has to tell them from failures.
  sigemptyset(&stop.sa_mask);
  for (int slot = 0; slot < stop_signal_count; ++slot) {
    sigaddset(&stop.sa_mask, handled_signals[slot]);
  }
  stop.sa_flags = SA_RESTART;
  for (int slot = 0; slot < stop_signal_count; ++slot) {
    replaced_[slot] = sigaction(handled_signals[slot], &stop, &previous_[slot]) == 0;
  }
  if (ignore_broken_pipe) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    replaced_[broken_pipe_slot] = sigaction(SIGPIPE, &ignore, &previous_[broken_pipe_slot]) == 0;
  }
}

InterruptionHandlers::~InterruptionHandlers() {
  for (int slot = 0; slot < handled_count; ++slot) {
    if (replaced_[slot]) sigaction(handled_signals[slot], &previous_[slot], nullptr);
  }
}
