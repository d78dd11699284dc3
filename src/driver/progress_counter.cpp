#include "driver/progress_counter.h"

#include <charconv>
#include <cstring>

#include "platform/platform.h"

namespace {

constexpr int64_t show_interval_ns = 100'000'000;

int64_t now_ns() { return platform::monotonic_nanoseconds(); }

constexpr uint32_t prefix_length = 7;  // "\rGame# "

// The counter's text for `game_number`; the next game's is made from the
// last one by counting up its digits.
void make_counter_text(ProgressCounter& counter, uint32_t game_number) {
  if (game_number == counter.text_game) return;
  if (static_cast<uint64_t>(game_number) == static_cast<uint64_t>(counter.text_game) + 1) {
    uint32_t digit = counter.text_length;
    while (digit > prefix_length && counter.text[digit - 1] == '9') counter.text[--digit] = '0';
    if (digit > prefix_length) {
      ++counter.text[digit - 1];
      counter.text_game = game_number;
      return;
    }
    // All nines: the number has one more digit.
  }
  char* const digits = counter.text + prefix_length;
  counter.text_length =
      static_cast<uint32_t>(std::to_chars(digits, digits + 10, game_number).ptr - counter.text);
  counter.text_game = game_number;
}

// Inlined: into a file or pipe it is written for every game.
[[gnu::always_inline]] inline void write_counter(ProgressCounter& counter, uint32_t game_number) {
  OutputFile& console = counter.console;
  // The text is stored whole when the console's buffer has room for it as
  // the prefix and a number of up to 24 bytes, so that the buffer is written
  // out exactly where writing the two apart would have done it.
  constexpr size_t room = prefix_length + 24;
  static_assert(sizeof counter.text <= room);
  if (console.room() >= room) {
    make_counter_text(counter, game_number);
    char* const at = console.reserve(room);
    std::memcpy(at, counter.text, sizeof counter.text);
    console.commit(counter.text_length);
  } else {
    console.put("\rGame# ");
    console.put_unsigned(game_number);
  }
  counter.shown_game = game_number;
  counter.current_shown = true;
}

}  // namespace

ProgressCounter make_progress_counter(OutputFile& console) {
  ProgressCounter counter{console};
  follow_console(counter);
  return counter;
}

void follow_console(ProgressCounter& counter) {
  counter.terminal = platform::is_console(counter.console.descriptor());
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
