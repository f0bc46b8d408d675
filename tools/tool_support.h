// What the command-line tools share beyond names: the numbers they read, the check that a
// name is a program file, the run with an exact step limit, and labels read from a source.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "assembler/assembler.h"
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

// A number as the tools take it: decimal digits, or octal digits followed by "o" as the
// screens show octal ("0014o" is 12). At most `largest`.
std::optional<uint64_t> ParseValue(std::string_view text, uint64_t largest);

// Decimal digits only, at most `largest`.
std::optional<uint64_t> ParseDecimal(std::string_view text, uint64_t largest);

// What a name on disk is to a tool, found without opening it, so that a FIFO or a device
// never blocks it. Symbolic links are followed; a folder is no file.
enum class FileKind { Missing, Regular, NotAFile, Unreadable };
struct FileProbe {
  FileKind kind = FileKind::Missing;
  platform::IoResult code = platform::kIoOk;  // the failure of an Unreadable probe
  int64_t modifiedNs = 0;                     // of a Regular file
};
FileProbe ProbeFile(const std::string& path);

// How a run of the tools ends.
enum class Outcome { Halted, ReachedAddress, StepLimit, EndlessLoop };
struct RunReport {
  Outcome outcome = Outcome::Halted;
  uint64_t executed = 0;
};
// Runs the machine from where it stands, at the engine's speed, until HALT, the stop
// address, an endless loop, or exactly `maxSteps` instructions.
RunReport RunProgram(machine::MachineState& m, std::optional<uint16_t> stop,
                     std::optional<uint64_t> maxSteps);

// A label, or a label and a number of words after it ("T+3"), or an address; a leading "/"
// (as in an address field) is allowed before a label.
struct Place {
  std::string label;  // empty: `offset` is the address
  uint64_t offset = 0;
};
std::optional<Place> ParsePlace(std::string_view text);
// Labels start with a letter and go on with letters, digits and hyphens, as in the source.
bool IsLabelText(std::string_view text);

// The symbols of a source for the places its labels name. Nothing is written anywhere.
struct SourceSymbols {
  assembler::Assembly assembly;
  platform::IoResult read = platform::kIoOk;
};
void ReadSourceSymbols(const std::string& sourcePath, SourceSymbols& symbols);
// The address a place names in that source, or none (a label not defined, beyond memory).
std::optional<uint16_t> AddressOf(const Place& place, const assembler::Assembly* symbols);

}  // namespace tools
