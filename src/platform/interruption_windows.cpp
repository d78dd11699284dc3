// The stop requests on Windows: the console's control events, which arrive
// on a thread of their own. Ctrl-C is noted as SIGINT, Ctrl-Break as
// SIGTERM and the console window closing (or the session ending) as SIGHUP.
#include <windows.h>

#include "platform/interruption.h"

namespace {

InterruptionNote note{0};

int stop_number_of(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      return stop_by_interrupt;
    case CTRL_BREAK_EVENT:
      return stop_by_terminate;
    default:
      return stop_by_hangup;  // close, logoff, shutdown
  }
}

BOOL WINAPI note_console_event(DWORD event) {
  // A second request ends the process at once, as Windows' own handler
  // does at Ctrl-C, with nothing more written.
  int expected = 0;
  if (!note.compare_exchange_strong(expected, stop_number_of(event))) {
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    return TRUE;
  }
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  // The system ends the process as soon as this returns (or after a few
  // seconds): it waits here while the run finishes its game and its files
  // and returns from main.
  Sleep(INFINITE);
  return TRUE;
}

}  // namespace

struct InterruptionHandlers::Previous {
  bool installed = false;
};

const InterruptionNote& interruption_note() { return note; }

void reset_interruption() { note.store(0); }

InterruptionHandlers::InterruptionHandlers() : previous_(new Previous) {}

void InterruptionHandlers::install(bool ignore_broken_pipe) {
  (void)ignore_broken_pipe;  // a write to a closed pipe fails on Windows anyway
  reset_interruption();
  previous_->installed = SetConsoleCtrlHandler(note_console_event, TRUE) != 0;
}

InterruptionHandlers::~InterruptionHandlers() {
  if (previous_->installed) SetConsoleCtrlHandler(note_console_event, FALSE);
}
