/*
 * Turns the argument list into RunSettings and builds the usage text and the banner. Settings
 * start from the defaults of RunSettings, and a number that does not scan leaves its setting as it
 * was. Parsing ends either with a CommandLine or, for -h or a missing database argument, by
 * throwing ProcessExit, which `run_program` catches to print the text it carries.
 */
#include "driver/command_line.h"

#include <getopt.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "common/process_exit.h"

namespace {

[[noreturn]] void print_usage(const char* program_name) {
  throw ProcessExit{0, usage_text(program_name), {}};
}

// "%ld-%ld": values the scan does not reach keep what they held.
void scan_range(const char* text, RunSettings& settings) {
  // With the defaults 1 and 0, "5-20" sets both ends, while "5" sets only the first and leaves 0,
  // meaning up to the last game.
  long first = settings.first_game;
  long last = settings.last_game;
  std::sscanf(text, "%ld-%ld", &first, &last);
  settings.first_game = static_cast<int32_t>(first);
  settings.last_game = static_cast<int32_t>(last);
}

void scan_max_errors(const char* text, RunSettings& settings) {
  int value = settings.max_errors;
  std::sscanf(text, "%d", &value);
  settings.max_errors = static_cast<int16_t>(value);
}

// "%d": a value that does not scan leaves the default.
void scan_jobs(const char* text, RunSettings& settings) {
  int value = settings.jobs;
  std::sscanf(text, "%d", &value);
  settings.jobs = value;
}

}  // namespace

size_t conversion_threads(const RunSettings& settings) {
#ifdef __EMSCRIPTEN__
  // The browser build has no threads: every run is the run in turn.
  (void)settings;
  return 1;
#else
  constexpr int32_t most_threads = 256;
  // A request for 1000 gives 256; 0 and negative values go on to the processor count.
  if (settings.jobs >= 1) return static_cast<size_t>(std::min(settings.jobs, most_threads));
  cpu_set_t processors;
  CPU_ZERO(&processors);
  // Counts only the processors this process may run on. The call fails where the kernel's mask is
  // larger than cpu_set_t, and the run then uses one thread.
  if (sched_getaffinity(0, sizeof processors, &processors) != 0) return 1;
  const int count = CPU_COUNT(&processors);
  return static_cast<size_t>(std::clamp(count, 1, most_threads));
#endif
}

std::string usage_text(const char* program_name) {
  std::string text = "\n\nSyntax:\n";
  // argv[0] can be null when argc is 0, and a null pointer must not be appended to a string.
  text += program_name ? program_name : "";
  text +=
      " [-i] [-r range] [-m max_er] [-e er_base] [-s] [-c charset] [-o output] [-j jobs] "
      "[-h] filename.bfi\n"
      "where option are:\n\n"
      "  -r range   - specifies the range of games to convert \n"
      "  -i         - to ignore errors\n"
      "  -m max_er  - max_er errors are allowed \n"
      "  -e er_base - specifies Tesmar database to save erroneous games  \n"
      "  -s         - writes the PGN standard's export format\n"
      "  -c charset - converts names from charset (CP437, CP850, CP1252..., auto) to UTF-8\n"
      "  -o output  - writes the PGN to output instead (- for standard output)\n"
      "  -j jobs    - converts with jobs threads (default: one per processor)\n"
      "Filename is a mandatory parameter. The program creates filename.pgn\n"
      "(it means the path included in the filename will be used to create\n"
      "an output file).\n";
  return text;
}

CommandLine parse_command_line(int argc, char** argv) {
  CommandLine line;
  RunSettings& settings = line.settings;
  optind = 0;  // a full restart of the scanner, so a run can be repeated in-process
  opterr = 1;
  int option;
  // A colon marks an option that takes an argument, handed over in `optarg`; h, i and s take none.
  while ((option = getopt(argc, argv, "r:m:e:hisc:o:j:")) != -1) {
    switch (option) {
      case 'r':
        scan_range(optarg, settings);
        break;
      case 'm':
        scan_max_errors(optarg, settings);
        break;
      case 'e':
        settings.error_base_argument = optarg;
        settings.save_errors = true;
        break;
      case 'i':
        settings.ignore_errors = true;
        break;
      case 's':
        settings.standard_export = true;
        break;
      case 'c':
        settings.charset = optarg;
        break;
      case 'o':
        settings.output_argument = optarg;
        settings.has_output = true;
        break;
      case 'j':
        scan_jobs(optarg, settings);
        break;
      case 'h':
        // Needs no break, as print_usage does not return.
        print_usage(argv[0]);
      default:
        break;  // getopt has written its own diagnostic
    }
  }
  // The scan leaves `optind` at the first argument that is not an option; that one names the
  // database and further ones are ignored.
  if (optind >= argc) print_usage(argv[0]);
  line.database_argument = argv[optind];
  // `optind` stays 1 when no option was given; "games.bfi -i" leaves it at 2, and `print_ranges`
  // then also shows the range as requested.
  line.options_consumed = optind > 1;
  return line;
}

void print_banner(OutputFile& console, const std::string& database_path,
                  const std::string& pgn_path) {
  console.put("\nPAWNSHIFT 0.2 (May 1996) Tesmar 1.3 to PGN game converter \n");
  console.put("Conversion ");
  console.put(database_path);
  console.put(" --> ");
  console.put(pgn_path);
  console.put("\n\n");
}
