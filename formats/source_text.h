// The .TRK file: the source text in code page 437, one statement a line, lines ended by CR LF
// (CR, LF or CR LF are all read), the text ended by the file's end or Ctrl-Z.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/files.h"

namespace formats {

// Reads every line of the source `name`, its first `keep` characters each, into `lines`; an
// empty file is one empty line. On failure the file is closed; `lines` may hold part of the text.
platform::IoResult ReadSourceLines(const std::string& name, size_t keep, std::vector<std::string>& lines);

}  // namespace formats
