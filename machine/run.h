// Running the machine at full speed: until HALT, until CP reaches a stop address, until the
// caller's poll asks to stop, or until the machine comes back to a state it was already in.
#pragma once

#include <cstdint>
#include <optional>

#include "machine/machine.h"

namespace machine {

enum class RunOutcome : uint8_t {
  Halted,          // a HALT was executed
  ReachedAddress,  // CP is the stop address; the instruction there is not yet executed
  Interrupted,     // the poll asked to stop
  EndlessLoop,     // the whole state repeated: HALT and the stop address can never come
};

// Asked between two instructions, about every `pollEvery` instructions, with the count
// executed so far; true stops the run there.
using RunPoll = bool (*)(void* context, uint64_t executed);
// Given the whole machine between two stretches, about every `checkpointEvery` instructions,
// with the count executed so far: the machine is then exactly as the single steps leave it.
using RunCheckpoint = void (*)(void* context, const MachineState& m, uint64_t executed);

// About a fifth of a millisecond of running between two polls.
constexpr uint64_t kDefaultPollEvery = uint64_t{1} << 18;

struct RunControl {
  // Tested before every instruction, the first included, and before the poll: a run at the
  // stop address has reached it, however the poll would answer.
  std::optional<uint16_t> stopAddress;
  RunPoll poll = nullptr;
  void* pollContext = nullptr;
  uint64_t pollEvery = kDefaultPollEvery;
  RunCheckpoint checkpoint = nullptr;
  void* checkpointContext = nullptr;
  uint64_t checkpointEvery = 0;
};

struct RunResult {
  RunOutcome outcome = RunOutcome::Halted;
  uint64_t executed = 0;
};

// Executes instructions from CP while `Halted` is false. Afterwards the machine, the record
// of the last instruction included, is exactly as if each instruction had gone through
// ExecuteInstruction. A machine that is already halted executes nothing.
RunResult Run(MachineState& m, const RunControl& control);

}  // namespace machine
