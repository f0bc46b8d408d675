// The rules a case and a tool's command line share: numbers as the tools read them, places
// named by labels, and the run with an exact step limit and its endless-loop verdict.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "assembler/assembler.h"
#include "machine/machine.h"

namespace grading {

// A number as the tools take it: decimal digits, or octal digits followed by "o" as the
// screens show octal ("0014o" is 12). At most `largest`.
std::optional<uint64_t> ParseValue(std::string_view text, uint64_t largest);

// Decimal digits only, at most `largest`.
std::optional<uint64_t> ParseDecimal(std::string_view text, uint64_t largest);

// How a run ends.
enum class Outcome { Halted, ReachedAddress, StepLimit, EndlessLoop };
struct RunReport {
  Outcome outcome = Outcome::Halted;
  uint64_t executed = 0;
};
// Runs the machine from where it stands, at the engine's speed, until HALT, the stop
// address, an endless loop, or exactly `maxSteps` instructions. A state that repeats within
// the limit is always an endless loop, however close to the limit it repeats.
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

// The address a place names in that program, or none (a label not defined, beyond memory).
std::optional<uint16_t> AddressOf(const Place& place, const assembler::Assembly* symbols);

}  // namespace grading
