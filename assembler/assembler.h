// The assembler as its callers see it: the two passes over a saved source file, the error
// list and its messages. It reads BASE.TRK and writes BASE.LNK and BASE.OBJ beside it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace assembler {

struct ErrorEntry {
  uint32_t LineNo = 0;
  uint8_t Code = 0;  // 1..15
};

// The message of an error code (UTF-8), as the error list shows it.
std::string_view ErrorMessage(uint8_t code);

// The errors of the last assembly, in order of detection.
const std::vector<ErrorEntry>& ErrorList();

// Pass 1 over BASE.TRK, writing BASE.LNK; then, without errors, pass 2 writing BASE.OBJ.
// After pass 1 errors BASE.LNK and any BASE.OBJ are deleted; after pass 2 errors BASE.OBJ.
// An older BASE.OBJ goes before the new BASE.LNK takes its place, so an assembly that a file
// failure stops never leaves the object image of another link map.
// Returns the first failing file operation's result (the caller ends the program with it),
// or 0; the errors of the source are in ErrorList().
platform::IoResult AssembleProgram(const std::string& baseName);

// Gives up everything the last assembly holds.
void ResetAssembler();

}  // namespace assembler
