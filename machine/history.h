// The history of a machine since its load: every instruction and every change made by hand,
// kept as whole-machine snapshots now and then plus the changes, so that any earlier state is
// rebuilt exactly by replaying forward from the nearest snapshot (a run reads no input).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "machine/machine.h"
#include "machine/run.h"

namespace machine {

// A snapshot about every this many instructions: a step back replays at most about this many.
constexpr uint64_t kSnapshotEvery = uint64_t{1} << 16;
// Beyond this many snapshots the older half is thinned to every other one, so the history of
// a run of any length stays within about this many KiB.
constexpr size_t kMostSnapshots = 8192;

enum class HandField : uint8_t { Memory, AC, CP };

// A change made by hand: it is the event numbered `event` (the events before it are the
// instructions and changes since the load).
struct HandChange {
  uint64_t event = 0;
  HandField field = HandField::Memory;
  uint16_t address = 0;  // for Memory
  uint16_t before = 0;
  uint16_t after = 0;
};

struct Snapshot {
  uint64_t event = 0;  // the machine after this many events
  MachineState state;
};

// One record per loaded program. Event n takes the machine from its state after n events to
// its state after n + 1: an instruction, or a hand change listed in `changes`.
struct History {
  std::vector<Snapshot> snapshots;  // ascending by event; the first is the load
  std::vector<HandChange> changes;  // ascending by event, all before `events`
  uint64_t events = 0;              // events since the load: where the machine stands
  uint64_t snapshotEvery = kSnapshotEvery;
  size_t mostSnapshots = kMostSnapshots;
};

// Starts the history of a machine just loaded (or with its registers just reset).
void ResetHistory(History& h, const MachineState& loaded);
// Instructions executed since the load, up to where the machine stands.
uint64_t InstructionsExecuted(const History& h);
// The bytes the history holds.
size_t HistoryBytes(const History& h);

// One instruction, executed on `m` and recorded.
void StepWithHistory(History& h, MachineState& m);
// machine::Run on `m`, recorded: it takes snapshots between the run's stretches.
RunResult RunWithHistory(History& h, MachineState& m, RunControl control);
// A change by hand: memory cell `address`, AC or CP of `m` takes `value`, recorded.
void ChangeByHand(History& h, MachineState& m, HandField field, uint16_t address, uint16_t value);

// `m` becomes the machine as it was one event earlier; false (nothing changes) at the load.
// The events after the new position are given up.
bool StepBack(History& h, MachineState& m);
// Goes back to the latest earlier state whose CP is `address`, or to the load when there is
// none; true when one was found. The events after the new position are given up.
bool BackToAddress(History& h, MachineState& m, uint16_t address);

// The last write of a memory cell before a given event: by an ST or by hand.
struct CellWrite {
  uint64_t event = 0;  // the write is event number `event`
  uint64_t step = 0;   // for an ST, its number among the instructions since the load (1 first)
  bool byHand = false;
  uint16_t cp = 0;       // where the ST was
  uint16_t before = 0;   // the cell before the write
  uint16_t after = 0;    // the word written
};
std::optional<CellWrite> LastWriteBefore(const History& h, uint16_t address, uint64_t beforeEvent);

// The loop a machine whose state repeats is caught in, from its state `m`: the lowest and
// highest CP it passes and the instructions of one round; none when the state does not come
// back within `most` instructions.
struct EndlessLoop {
  uint16_t lowest = 0;
  uint16_t highest = 0;
  uint64_t period = 0;
};
std::optional<EndlessLoop> FindLoop(const MachineState& m, uint64_t most);

}  // namespace machine
