// Every path of a run comes from one database name: its extension forced to
// ".bfi", and the other members beside it.
#pragma once

#include <string>

// The argument with its extension (from the last '.' of its last path
// component, after the last '/', or on Windows '\' or a drive's ':') replaced by ".bfi", or ".bfi"
// appended when it has none.
std::string force_bfi_extension(const std::string& argument);

// A ".bfi" path without its final ".bfi".
std::string base_name_of(const std::string& bfi_path);
