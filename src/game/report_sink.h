// Where the console texts of a game's replay go: to the console, through
// whoever shows the run's progress there, or kept for the run to print
// when the game's turn comes.
#pragma once

#include <string>
#include <string_view>

struct ReportSink {
  // The console's way in, called with `console_context`; used when
  // `kept` is none.
  void (*to_console)(void* console_context, std::string_view text) = nullptr;
  void* console_context = nullptr;
  std::string* kept = nullptr;
};

void print_report(ReportSink& sink, std::string_view text);
