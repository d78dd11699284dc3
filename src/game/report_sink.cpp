/*
 * Appends each report to the kept text, or else needs a console callback.
 */
#include "game/report_sink.h"

#include "common/invariant.h"

void print_report(ReportSink& sink, std::string_view text) {
  if (sink.kept != nullptr) {
    sink.kept->append(text);
    return;
  }
  PAWNSHIFT_ASSERT(sink.to_console != nullptr);
  sink.to_console(sink.console_context, text);
}
