// The one failure path for files and the printer: the fatal error box and the end of the
// program, and the checked operation that leads to it.
#pragma once

#include "platform/system/files.h"

namespace toolkit {

// Shows the message for `code` in one framed line, waits for a key (which it takes),
// releases all dynamic memory and ends the program with exit code 1.
[[noreturn]] void FatalIoError(platform::IoResult code);

// The checked operation: any result other than 0 is fatal.
void CheckIo(platform::IoResult result);

}  // namespace toolkit
