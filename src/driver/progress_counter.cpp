#include "driver/progress_counter.h"

#include <time.h>
#include <unistd.h>

namespace {

constexpr int64_t show_interval_ns = 100'000'000;

int64_t now_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void write_counter(ProgressCounter& counter, uint32_t game_number) {
  counter.console.put("\rGame# ");
  counter.console.put_unsigned(game_number);
  counter.shown_game = game_number;
  counter.current_shown = true;
}

}  // namespace

ProgressCounter make_progress_counter(OutputFile& console) {
  ProgressCounter counter{console};
  counter.terminal = ::isatty(console.descriptor()) == 1;
  return counter;
}

void show_progress(ProgressCounter& counter, uint32_t game_number) {
  counter.current_game = game_number;
  if (!counter.terminal) {
    write_counter(counter, game_number);
    return;
  }
  counter.current_shown = false;
  // Ask the clock only every 64 games: it is cheap, but not free.
  if ((game_number & 63) != 0 && counter.next_show_ns != 0) return;
  int64_t now = now_ns();
  if (now < counter.next_show_ns) return;
  counter.next_show_ns = now + show_interval_ns;
  write_counter(counter, game_number);
  counter.console.flush();
}

void settle_progress(ProgressCounter& counter) {
  if (counter.current_shown) return;
  write_counter(counter, counter.current_game);
}
