// The text of each I/O result code, as the fatal error box and the command-line tools show it.
#pragma once

#include <string_view>

#include "platform/system/files.h"

namespace program {

// The text shown for a result code (UTF-8), 51 characters, blanks included.
std::string_view FatalIoMessage(platform::IoResult code);

}  // namespace program
