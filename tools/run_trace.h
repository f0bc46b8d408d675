// The trace of a run: one JSON line per instruction executed, from a chosen step on, written
// to a file that takes its name only when complete, or to the standard output.
#pragma once

#include <cstdint>
#include <string>

#include "machine/machine.h"
#include "platform/system/files.h"

namespace tools {

// The name that stands for the standard output.
constexpr std::string_view kStandardOutputName = "-";

struct TraceOutput {
  bool standardOutput = false;
  platform::RecordFile file;  // of single bytes, replacing its target when closed whole
  std::string pending;        // lines not yet written
};

// Opens the trace for `name`; an old file of that name stays whole until CloseTrace.
platform::IoResult OpenTrace(const std::string& name, TraceOutput& out);

// The line of instruction number `step` (1 the first since the start), which left the machine
// as `after` is, its record of the last instruction included; `overwritten` is the word an ST
// found in the cell it wrote (ignored for the other operations). For example
//   {"step":3,"cp":2,"word":6,"op":"ST","a":42,"z":false,"write":{"address":6,"old":0,"new":42}}
// and "write":null for an instruction that writes no cell. CP is where the instruction was;
// A and Z are as it left them.
void AppendTraceLine(std::string& out, uint64_t step, const machine::MachineState& after,
                     uint16_t overwritten);

// Runs the machine again from `start`, as the reference step does, through instruction number
// `last`; instructions `from` to `last` give their lines. Those before `from` run at the
// engine's speed. `start` must be a machine that executes at least `last` instructions
// without halting before the last of them.
platform::IoResult WriteTrace(TraceOutput& out, machine::MachineState start, uint64_t from,
                              uint64_t last);

// Writes what is left; a file then takes its name. On failure nothing of the trace is left.
platform::IoResult CloseTrace(TraceOutput& out);
// Gives the trace up: an old file of its name stays as it was.
void AbandonTrace(TraceOutput& out);

}  // namespace tools
