// The handlers of a run: a stop signal is only noted, the dispositions found
// before come back afterwards, SIGPIPE is ignored only when asked, and a
// second signal ends the process by the signal itself.
#include "platform/interruption.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>

namespace {

using Handler = void (*)(int);

Handler disposition_of(int signal_number) {
  struct sigaction current {};
  sigaction(signal_number, nullptr, &current);
  return current.sa_handler;
}

}  // namespace

TEST(Interruption, StopSignalsAreNotedWhileTheHandlersAreInPlace) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    const Handler before = disposition_of(signal_number);
    {
      InterruptionHandlers handlers;
      handlers.install(false);
      EXPECT_EQ(interrupted_signal(), 0);
      raise(signal_number);
      EXPECT_EQ(interrupted_signal(), signal_number);
    }
    EXPECT_EQ(disposition_of(signal_number), before);
    // A new run starts from a clear note.
    InterruptionHandlers next;
    next.install(false);
    EXPECT_EQ(interrupted_signal(), 0);
  }
  reset_interruption();
}

TEST(Interruption, BrokenPipeIgnoredOnlyWhenAsked) {
  const Handler before = disposition_of(SIGPIPE);
  for (bool ignore : {false, true}) {
    SCOPED_TRACE(ignore);
    {
      InterruptionHandlers handlers;
      handlers.install(ignore);
      EXPECT_EQ(disposition_of(SIGPIPE), ignore ? SIG_IGN : before);
    }
    EXPECT_EQ(disposition_of(SIGPIPE), before);
  }
}

TEST(InterruptionDeathTest, SecondSignalEndsTheProcessAtOnce) {
  EXPECT_EXIT(
      {
        InterruptionHandlers handlers;
        handlers.install(false);
        raise(SIGTERM);
        raise(SIGINT);
        std::_Exit(0);  // not reached
      },
      testing::KilledBySignal(SIGINT), "");
}
