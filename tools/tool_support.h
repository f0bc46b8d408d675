// What the command-line tools share beyond names: the check that a name is a program file and
// labels read from a source; the numbers and the exact run come from grading/.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "assembler/assembler.h"
#include "grading/run_rules.h"
#include "machine/machine.h"
#include "platform/system/files.h"

namespace tools {

// What every tool does first. A write beyond the file-size limit (ulimit -f) fails as a full
// disk does, so the tool ends with that message and leaves nothing behind; memory that runs
// out (ulimit -v) ends the tool with the message `prefix` + kNoMemoryText and exit code 3,
// never an abort. A signal that ends the tool from outside removes the temporary file of any
// output not yet in its place, then ends the tool by that signal.
constexpr std::string_view kNoMemoryText = "no hay memoria suficiente para seguir";
constexpr int kNoMemoryExit = 3;
void StartTool(std::string_view prefix);

using grading::AddressOf;
using grading::IsLabelText;
using grading::Outcome;
using grading::ParseDecimal;
using grading::ParsePlace;
using grading::ParseValue;
using grading::Place;
using grading::RunProgram;
using grading::RunReport;

// What a name on disk is to a tool, found without opening it, so that a FIFO or a device
// never blocks it. Symbolic links are followed; a folder is no file.
enum class FileKind { Missing, Regular, NotAFile, Unreadable };
struct FileProbe {
  FileKind kind = FileKind::Missing;
  platform::IoResult code = platform::kIoOk;  // the failure of an Unreadable probe
  int64_t modifiedNs = 0;                     // of a Regular file
};
FileProbe ProbeFile(const std::string& path);

// The symbols of a source for the places its labels name. Nothing is written anywhere.
struct SourceSymbols {
  assembler::Assembly assembly;
  platform::IoResult read = platform::kIoOk;
};
void ReadSourceSymbols(const std::string& sourcePath, SourceSymbols& symbols);

}  // namespace tools
