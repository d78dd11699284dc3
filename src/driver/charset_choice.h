// -c auto: the names' charset found from the name library's own names, and
// the console line that tells it.
#pragma once

#include <string>

#include "charset/charset_detection.h"
#include "database/input_file.h"
#include "database/name_library.h"
#include "database/output_file.h"

// Whether the -c argument asks for the charset to be found.
bool is_automatic_charset(const std::string& charset_argument);

// Reads every name of the players, sites and events once and finds their
// charset. A name that cannot be read is left out: its lookup in a game
// meets the failure where the run would meet it without -c auto.
DetectedCharset detect_library_charset(InputFile& lib, const NameLibrary& library);

// "Character set: NAME (detected)".
void print_detected_charset(OutputFile& console, const DetectedCharset& detected);
