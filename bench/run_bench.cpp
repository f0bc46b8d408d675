// Speed of the fast run on three kinds of program, with the keyboard poll and the loop watch
// in place, against a loop of single instructions through ExecuteInstruction.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/workloads.h"
#include "machine/machine.h"
#include "machine/run.h"
#include "platform/model/console.h"
#include "tests/doubles/headless.h"

namespace {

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

using bench::ArraySum;
using bench::Countdown;
using bench::Multiplication;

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

BENCHMARK_CAPTURE(RunBench, Countdown, [] { return Countdown(); })->Unit(benchmark::kMillisecond);
// 4095 rounds, about 84 million instructions in one run: the side-by-side comparison.
BENCHMARK_CAPTURE(RunBench, LongCountdown, [] { return Countdown(4095); })
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunBench, Multiplication, Multiplication)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RunBench, ArraySum, ArraySum)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(StepBench, Countdown, [] { return Countdown(); })->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
