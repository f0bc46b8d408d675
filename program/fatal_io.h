// The one failure path for files and the printer: the fatal error box and the end of the
// program; the checked operation and the existence probe that lead to it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/system/files.h"

namespace program {

// The text shown for a result code (UTF-8), as in the fatal error box.
std::string_view FatalIoMessage(platform::IoResult code);

// Shows the message for `code` in one framed line, waits for a key (which it takes),
// releases all dynamic memory and ends the program with exit code 1.
[[noreturn]] void FatalIoError(platform::IoResult code);

// The checked operation: any result other than 0 is fatal.
void CheckIo(platform::IoResult result);

// Existence probes: true when the file opens (it is closed again); false for results
// 2 and 3; any other result is fatal.
bool ProbeTextFile(const std::string& name);
bool ProbeRecordFile(const std::string& name, size_t recordSize);

// The wholesale release of dynamic memory on the way out of a fatal error: whoever holds
// tables registers the function that gives them up, with the record it works on, and takes
// it back before that record goes.
using ReleaseFunction = void (*)(void* owner);
void RegisterRelease(ReleaseFunction release, void* owner);
void UnregisterRelease(void* owner);
void ReleaseAllDynamicMemory();

}  // namespace program
