// The history: the forward run with it against the run without it (same program, alternated),
// a step back and a run back to an address after a long run, and the bytes it holds.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "bench/workloads.h"
#include "machine/history.h"
#include "machine/machine.h"
#include "machine/run.h"

namespace {

using machine::MachineState;

void RunPlain(benchmark::State& state) {
  const MachineState program = bench::Countdown();
  uint64_t instructions = 0;
  for (auto _ : state) {
    MachineState m = program;
    instructions += machine::Run(m, machine::RunControl{}).executed;
    benchmark::DoNotOptimize(m.AC);
  }
  state.SetItemsProcessed(static_cast<int64_t>(instructions));
}

void RunRecorded(benchmark::State& state) {
  const MachineState program = bench::Countdown();
  uint64_t instructions = 0;
  machine::History h;
  for (auto _ : state) {
    MachineState m = program;
    machine::ResetHistory(h, m);
    instructions += machine::RunWithHistory(h, m, machine::RunControl{}).executed;
    benchmark::DoNotOptimize(m.AC);
  }
  state.SetItemsProcessed(static_cast<int64_t>(instructions));
}

// A countdown of about `instructions` instructions, run with its history.
struct LongRun {
  machine::History h;
  MachineState m;
  explicit LongRun(uint64_t instructions) {
    m = bench::Countdown(static_cast<uint16_t>(std::min<uint64_t>(instructions / 20'500 + 1, 4095)));
    machine::ResetHistory(h, m);
    machine::RunWithHistory(h, m, machine::RunControl{});
  }
};

// After about 8.4 * 10^7 instructions (4095 rounds): one step back, and the bytes held.
void StepBackAfterALongRun(benchmark::State& state) {
  LongRun run(uint64_t{1} << 40);
  state.counters["instructions"] = static_cast<double>(machine::InstructionsExecuted(run.h));
  state.counters["history MB"] = static_cast<double>(machine::HistoryBytes(run.h)) / (1 << 20);
  for (auto _ : state) {
    state.PauseTiming();
    machine::History h = run.h;
    MachineState m = run.m;
    state.ResumeTiming();
    machine::StepBack(h, m);
    benchmark::DoNotOptimize(m.CP);
  }
}

// A run of 10^9 instructions (the countdown, over again with its count restored): the history's
// bytes, and a step back at the end.
void HistoryOfABillion(benchmark::State& state) {
  for (auto _ : state) {
    machine::History h;
    MachineState m = bench::Countdown(4095);
    machine::ResetHistory(h, m);
    while (machine::InstructionsExecuted(h) < 1'000'000'000) {
      machine::RunWithHistory(h, m, machine::RunControl{});
      machine::ChangeByHand(h, m, machine::HandField::Memory, 101, 4095);
      machine::ChangeByHand(h, m, machine::HandField::CP, 0, 0);
      m.Halted = false;  // the HALT is executed; a new round begins as after a load
    }
    state.counters["history MB"] = static_cast<double>(machine::HistoryBytes(h)) / (1 << 20);
    state.counters["snapshots"] = static_cast<double>(h.snapshots.size());
    benchmark::DoNotOptimize(m.AC);
  }
}

void BackToTheLoadAfterALongRun(benchmark::State& state) {
  LongRun run(uint64_t{1} << 40);
  for (auto _ : state) {
    state.PauseTiming();
    machine::History h = run.h;
    MachineState m = run.m;
    state.ResumeTiming();
    machine::BackToAddress(h, m, 300);  // never reached: all the way to the load
    benchmark::DoNotOptimize(m.CP);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(machine::InstructionsExecuted(run.h)));
}

}  // namespace

// Alternated, so both meet the same state of the machine.
BENCHMARK(RunPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(RunRecorded)->Unit(benchmark::kMillisecond);
BENCHMARK(RunPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(RunRecorded)->Unit(benchmark::kMillisecond);
BENCHMARK(StepBackAfterALongRun)->Unit(benchmark::kMillisecond);
BENCHMARK(BackToTheLoadAfterALongRun)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(HistoryOfABillion)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_MAIN();
