// The conversion run: the order of all work, from the command line to the
// summary. Every early end arrives as ProcessExit and becomes the status;
// so does a stop signal, once the run has ended as after its last game.
#pragma once

#include "database/output_file.h"

// Runs the program with this argument vector (in UTF-8) and
// returns its exit status. Console texts go to `console`; the system texts
// of failed opens go to standard error, after `console` is flushed. With
// `-o -` the PGN goes to standard output, and `console` is attached to
// standard error for the rest of its life. While the conversion runs, it
// holds the stop requests (SIGINT, SIGTERM and SIGHUP, and SIGPIPE with -o;
// Windows' console events); what it found is put back before it returns.
int run_program(int argc, char** argv, OutputFile& console);
