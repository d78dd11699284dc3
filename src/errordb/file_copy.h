// Copying a source database file, whole or its head, to the start of an
// error database file. Both helpers end the run on any failure with an empty
// path, as they do not know which member they are copying.
#pragma once

#include <cstdint>

#include "database/input_file.h"
#include "errordb/error_file.h"

// All bytes of `source` to the start of `destination`.
void copy_whole_file(ErrorFile& destination, InputFile& source);
// The first `count` bytes of `source` (all of it when it is shorter) to the
// start of `destination`.
void copy_file_head(ErrorFile& destination, InputFile& source, uint16_t count);
