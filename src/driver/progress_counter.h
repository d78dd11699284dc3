// The "\rGame# N" counter. Into a file or pipe it is written for every game,
// byte for byte; on a terminal at most about ten times a second, and always
// for the current game before any other console text.
#pragma once

#include <cstdint>

#include "database/output_file.h"

struct ProgressCounter {
  OutputFile& console;
  bool terminal = false;
  uint32_t shown_game = 0;    // last game number written
  uint32_t current_game = 0;  // game being converted
  bool current_shown = true;
  int64_t next_show_ns = 0;
  // The text last made, kept to make the next game's by counting up.
  char text[24] = "\rGame# 0";
  uint32_t text_length = 8;
  uint32_t text_game = 0;
};

ProgressCounter make_progress_counter(OutputFile& console);
// Tells anew whether the console is a terminal, once it writes to another
// descriptor.
void follow_console(ProgressCounter& counter);
void show_progress(ProgressCounter& counter, uint32_t game_number);
// Writes the current game's counter when the terminal has not seen it yet.
void settle_progress(ProgressCounter& counter);
