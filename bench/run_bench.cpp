// Speed of the fast run on three kinds of program, with the keyboard poll and the loop watch
// in place, against a loop of single instructions through ExecuteInstruction.
#include <benchmark/benchmark.h>

#include <chrono>
#include <initializer_list>
#include <utility>

#include "machine/machine.h"
#include "machine/run.h"
#include "platform/console.h"
#include "platform/headless.h"

namespace {

using machine::MakeInstruction;
using machine::MachineState;

// The poll that the simulator uses, in its shape: the clock at every call, the keyboard about
// every 20 ms.
struct PollClock {
  std::chrono::steady_clock::time_point nextKeyCheck = std::chrono::steady_clock::now();
  uint64_t keyChecks = 0;
};
bool Poll(void* context, uint64_t) {
  auto& clock = *static_cast<PollClock*>(context);
  const auto now = std::chrono::steady_clock::now();
  if (now < clock.nextKeyCheck) return false;
  clock.nextKeyCheck = now + std::chrono::milliseconds(20);
  ++clock.keyChecks;
  return platform::KeyPressed();
}

MachineState Program(std::initializer_list<std::pair<uint16_t, uint16_t>> cells) {
  MachineState m;
  for (auto [a, w] : cells) m.Memory[a] = w;
  machine::ResetRegisters(m);
  return m;
}

using namespace machine;

// Nested countdown: the inner loop LD, DEC, ST, BZ, BR counts 4095 down to 0, 64 times over.
MachineState Countdown() {
  return Program({
      {0, MakeInstruction(kLD, 100)},    // inner: AC := N
      {1, MakeInstruction(kDEC, 0)},     //        AC := AC - 1
      {2, MakeInstruction(kST, 100)},    //        N := AC
      {3, MakeInstruction(kBZ, 5)},      //        N = 0: leave
      {4, MakeInstruction(kBR, 0)},      //        again
      {5, MakeInstruction(kLD, 102)},    // N := 4095
      {6, MakeInstruction(kST, 100)},    //
      {7, MakeInstruction(kLD, 101)},    // outer count down
      {8, MakeInstruction(kDEC, 0)},     //
      {9, MakeInstruction(kST, 101)},    //
      {10, MakeInstruction(kBZ, 12)},    //
      {11, MakeInstruction(kBR, 0)},     //
      {12, MakeInstruction(kHALT, 0)},   //
      {100, 4095}, {101, 64}, {102, 4095},
  });
}

// P := X * Y by adding X to P, Y times.
MachineState Multiplication() {
  return Program({
      {0, MakeInstruction(kLD, 100)},   // P
      {1, MakeInstruction(kADD, 101)},  // + X
      {2, MakeInstruction(kST, 100)},
      {3, MakeInstruction(kLD, 102)},   // Y - 1
      {4, MakeInstruction(kDEC, 0)},
      {5, MakeInstruction(kST, 102)},
      {6, MakeInstruction(kBZ, 8)},
      {7, MakeInstruction(kBR, 0)},
      {8, MakeInstruction(kHALT, 0)},
      {100, 0}, {101, 37}, {102, 4095},
  });
}

// The sum of 400 words from address 100, the address of the ADD moved on by ST each round.
MachineState ArraySum() {
  MachineState m = Program({
      {0, MakeInstruction(kLD, 20)},    // S
      {1, MakeInstruction(kADD, 100)},  // + the next word: this address field moves on
      {2, MakeInstruction(kST, 20)},
      {3, MakeInstruction(kLD, 1)},     // the ADD word itself
      {4, MakeInstruction(kADD, 21)},   // + 1
      {5, MakeInstruction(kST, 1)},
      {6, MakeInstruction(kLD, 22)},    // K - 1
      {7, MakeInstruction(kDEC, 0)},
      {8, MakeInstruction(kST, 22)},
      {9, MakeInstruction(kBZ, 11)},
      {10, MakeInstruction(kBR, 0)},
      {11, MakeInstruction(kHALT, 0)},
      {20, 0}, {21, 1}, {22, 400},
  });
  for (uint16_t i = 0; i < 400; ++i) m.Memory[100 + i] = static_cast<uint16_t>(i * 7 % 4096);
  return m;
}

void RunBench(benchmark::State& state, MachineState (*make)()) {
  platform::UseHeadless();
  const MachineState program = make();
  PollClock clock;
  machine::RunControl control;
  control.poll = Poll;
  control.pollContext = &clock;
  uint64_t instructions = 0;
  for (auto _ : state) {
    MachineState m = program;
    const machine::RunResult r = machine::Run(m, control);
    if (r.outcome != machine::RunOutcome::Halted) state.SkipWithError("the program did not halt");
    instructions += r.executed;
    benchmark::DoNotOptimize(m.AC);
  }
  state.SetItemsProcessed(static_cast<int64_t>(instructions));
  state.counters["instructions/run"] =
      static_cast<double>(instructions) / static_cast<double>(state.iterations());
}

void StepBench(benchmark::State& state, MachineState (*make)()) {
  const MachineState program = make();
  uint64_t instructions = 0;
  for (auto _ : state) {
    MachineState m = program;
    while (!m.Halted) {
      machine::ExecuteInstruction(m);
      ++instructions;
    }
    benchmark::DoNotOptimize(m.AC);
  }
  state.SetItemsProcessed(static_cast<int64_t>(instructions));
}

BENCHMARK_CAPTURE(RunBench, Countdown, Countdown)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunBench, Multiplication, Multiplication)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RunBench, ArraySum, ArraySum)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(StepBench, Countdown, Countdown)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
