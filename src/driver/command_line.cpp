#include "driver/command_line.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "common/process_exit.h"
#include "driver/option_scan.h"
#include "platform/platform.h"

namespace {

[[noreturn]] void print_usage(const std::string& program_name) {
  throw ProcessExit{0, usage_text(program_name.c_str()), {}};
}

// One number as the C library's scanf reads a "%ld" or "%d" on a system
// whose long has 64 bits, whatever the platform's own width: white space,
// a sign, decimal digits; a value beyond 64 bits is the nearest one that
// fits. False, with `value` untouched, when no digit is there. `text` is
// left after what was read.
bool scan_decimal(std::string_view& text, int64_t& value) {
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
  const bool negative = at < text.size() && text[at] == '-';
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
  const size_t digits = at;
  uint64_t magnitude = 0;
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    const uint64_t digit = static_cast<uint64_t>(text[at] - '0');
    magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
  }
  if (at == digits) return false;
  value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  text.remove_prefix(at);
  return true;
}

// "%ld-%ld": values the scan does not reach keep what they held, and each
// is then cut to its 32 bits.
void scan_range(std::string_view text, RunSettings& settings) {
  int64_t first = settings.first_game;
  int64_t last = settings.last_game;
  if (scan_decimal(text, first) && !text.empty() && text[0] == '-') {
    text.remove_prefix(1);
    (void)scan_decimal(text, last);
  }
  settings.first_game = static_cast<int32_t>(first);
  settings.last_game = static_cast<int32_t>(last);
}

// "%d" into an int, then cut to the field's 16 bits.
void scan_max_errors(std::string_view text, RunSettings& settings) {
  int64_t value = settings.max_errors;
  (void)scan_decimal(text, value);
  settings.max_errors = static_cast<int16_t>(static_cast<int32_t>(value));
}

// "%d": a value that does not scan leaves the default.
void scan_jobs(std::string_view text, RunSettings& settings) {
  int64_t value = settings.jobs;
  (void)scan_decimal(text, value);
  settings.jobs = static_cast<int32_t>(value);
}

}  // namespace

size_t conversion_threads(const RunSettings& settings) {
  constexpr int32_t most_threads = 256;
  if (!platform::can_start_threads()) return 1;
  if (settings.jobs >= 1) return static_cast<size_t>(std::min(settings.jobs, most_threads));
  return std::min(platform::available_processors(), static_cast<size_t>(most_threads));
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
  const std::vector<std::string> arguments(argv, argv + argc);
  const std::string program_name = arguments.empty() ? std::string() : arguments[0];
  const OptionScan scan =
      scan_options(arguments, "r:m:e:hisc:o:j:", std::getenv("POSIXLY_CORRECT") != nullptr);
  for (const ScannedOption& scanned : scan.options) {
    const std::string& argument = scanned.argument;
    switch (scanned.letter) {
      case 'r':
        scan_range(argument, settings);
        break;
      case 'm':
        scan_max_errors(argument, settings);
        break;
      case 'e':
        settings.error_base_argument = argument;
        settings.save_errors = true;
        break;
      case 'i':
        settings.ignore_errors = true;
        break;
      case 's':
        settings.standard_export = true;
        break;
      case 'c':
        settings.charset = argument;
        break;
      case 'o':
        settings.output_argument = argument;
        settings.has_output = true;
        break;
      case 'j':
        scan_jobs(argument, settings);
        break;
      case 'h':
        print_usage(program_name);
      default: {
        // A wrong option is told at once, as the scan meets it.
        int ignored = 0;
        (void)platform::write_all(platform::standard_error(), scanned.complaint.data(),
                                  scanned.complaint.size(), ignored);
        break;
      }
    }
  }
  if (scan.operands.empty()) print_usage(program_name);
  line.database_argument = scan.operands.front();
  line.options_consumed = scan.first_operand_index > 1;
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
