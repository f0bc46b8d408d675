// The fast run: stretches of the threaded engine between the caller's polls, the stop
// address, and the watch for a state that repeats.
#include "machine/run.h"

#include <algorithm>

#include "machine/threaded_engine.h"

namespace machine {
namespace {

// The watch for a repeating state. The whole state (CP, AC and memory) is saved after about
// 1, 2, 4, 8, ... instructions, and the engine compares the machine with it whenever CP
// comes back to the saved CP: AC first, then the cells written since the save. A run caught
// in a loop of L instructions is in it for good after some M instructions; the first save
// after M and L instructions lies in the loop and comes back L instructions later, before
// the next save: the verdict comes within about 2 (M + L) + L instructions, and never for a
// run whose state does not repeat.
//
// A stretch runs up to the next save, the next poll or kLongestStretch instructions,
// whichever comes first (and on to the next taken branch). That bounds what a stopped run
// replays to learn the instruction before it stopped.
constexpr uint64_t kLongestStretch = uint64_t{1} << 18;

// A stretch that ended at the stop address or at a repeated state leaves the engine without
// the record of the last instruction: it is rebuilt by executing the stretch once more, one
// instruction at a time, from the state it began with.
void ReplayForRecord(MachineState& start, uint64_t count, Engine& e) {
  for (uint64_t i = 0; i < count; ++i) ExecuteInstruction(start);
  e.lastWord = start.RI;
  e.lastCp = start.CPBefore;
  e.lastAcBefore = start.ACBefore;
  e.lastTaken = start.BranchTaken;
}

RunOutcome OutcomeOf(StretchEnd end) {
  switch (end) {
    case StretchEnd::Halted: return RunOutcome::Halted;
    case StretchEnd::ReachedAddress: return RunOutcome::ReachedAddress;
    case StretchEnd::Repeated: return RunOutcome::EndlessLoop;
    case StretchEnd::Spent: break;
  }
  return RunOutcome::Interrupted;
}

}  // namespace

RunResult Run(MachineState& m, const RunControl& control) {
  if (m.Halted) return {RunOutcome::Halted, 0};
  if (control.stopAddress && m.CP == *control.stopAddress) return {RunOutcome::ReachedAddress, 0};
  // The first instruction may meet a Z that no longer matches AC (AC changed by hand); from
  // then on Z is AC = 0, as the engine takes it.
  ExecuteInstruction(m);
  uint64_t executed = 1;
  if (m.Halted) return {RunOutcome::Halted, executed};

  const bool polled = control.poll != nullptr && control.pollEvery != 0;
  uint64_t nextPoll = polled ? control.pollEvery : ~uint64_t{0};
  uint64_t nextSave = 1;
  const bool checkpointed = control.checkpoint != nullptr && control.checkpointEvery != 0;
  uint64_t nextCheckpoint = checkpointed ? executed + control.checkpointEvery : ~uint64_t{0};
  MachineState whole;

  Engine e;
  LoadEngine(e, m, control.stopAddress);
  // Where the state that the current stretch begins with can be found again for a replay:
  // `m` itself, untouched until the end; the saved state; or a copy made for the purpose.
  enum class Start : uint8_t { Run, Saved, Copy } start = Start::Run;
  MachineState copy;
  RunOutcome outcome;
  while (true) {
    // At the stop address the run has reached it, whatever the poll would say: the engine
    // holds the record here (from the first instruction or from a spent stretch).
    if (control.stopAddress && e.cp == *control.stopAddress) {
      outcome = RunOutcome::ReachedAddress;
      break;
    }
    if (executed >= nextPoll) {
      if (control.poll(control.pollContext, executed)) {
        outcome = RunOutcome::Interrupted;
        break;
      }
      nextPoll = control.pollEvery < ~uint64_t{0} - executed ? executed + control.pollEvery
                                                              : ~uint64_t{0};
    }
    if (executed >= nextSave) {
      while (nextSave <= executed) nextSave *= 2;
      if (WatchHere(e)) start = Start::Saved;
    }
    if (start == Start::Copy) StoreEngine(e, copy);
    const uint64_t budget = std::min({nextPoll - executed, nextSave - executed,
                                      nextCheckpoint - executed, kLongestStretch});
    const Stretch s = RunStretch(e, budget);
    executed += s.executed;
    if (s.end == StretchEnd::Spent) {
      start = Start::Copy;
      // A spent stretch leaves the record of its last instruction in the engine.
      if (executed >= nextCheckpoint) {
        StoreEngine(e, whole);
        control.checkpoint(control.checkpointContext, whole, executed);
        nextCheckpoint = control.checkpointEvery < ~uint64_t{0} - executed
                             ? executed + control.checkpointEvery
                             : ~uint64_t{0};
      }
      continue;
    }
    if ((s.end == StretchEnd::ReachedAddress || s.end == StretchEnd::Repeated) &&
        s.executed > 0) {
      if (start == Start::Run) copy = m;
      if (start == Start::Saved) StoreSavedState(e, copy);
      ReplayForRecord(copy, s.executed, e);
    }
    outcome = OutcomeOf(s.end);
    break;
  }
  StoreEngine(e, m);
  return {outcome, executed};
}

}  // namespace machine
