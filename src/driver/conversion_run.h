// The conversion run: the order of all work, from the command line to the
// summary. Every early end arrives as ProcessExit and becomes the status.
#pragma once

#include "database/output_file.h"

// Runs the program with this argument vector (getopt may permute it) and
// returns its exit status. Console texts go to `console`; the system texts
// of failed opens go to standard error, after `console` is flushed.
int run_program(int argc, char** argv, OutputFile& console);
