// tarkino-run's trace: a countdown of about 10^7 instructions traced whole into a file (the
// replacement made whole and flushed to disk included), and the lines alone, in memory.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench/workloads.h"
#include "machine/machine.h"
#include "machine/run.h"
#include "tools/run_trace.h"

namespace {

using machine::MachineState;

// About 10^7 instructions: 5 for each of 4095 inner rounds, 490 times.
constexpr uint16_t kRounds = 490;

// The machine comes in by value, so the run to HALT uses up a copy and the caller's program stays
// at its start.
uint64_t InstructionsOf(MachineState m) { return machine::Run(m, machine::RunControl{}).executed; }

void TraceToFile(benchmark::State& state) {
  const MachineState program = bench::Countdown(kRounds);
  const uint64_t executed = InstructionsOf(program);
  const std::string path = (std::filesystem::temp_directory_path() / "tarkino-trace-bench.jsonl").string();
  for (auto _ : state) {
    tools::TraceOutput out;
    // The three calls run in order, and the first failure skips the rest. Closing is part of the
    // timed work.
    if (tools::OpenTrace(path, out) != platform::kIoOk ||
        tools::WriteTrace(out, program, 1, executed) != platform::kIoOk || tools::CloseTrace(out) != platform::kIoOk) {
      state.SkipWithError("the trace could not be written");
      break;
    }
  }
  std::error_code ec;
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path, ec));
  std::filesystem::remove(path, ec);
  // Items are instructions: about 10.04 million a pass, so about 30 million over the three passes.
  state.SetItemsProcessed(static_cast<int64_t>(executed * state.iterations()));
}

void TraceLines(benchmark::State& state) {
  MachineState m = bench::Countdown(kRounds);
  std::string lines;
  uint64_t step = 0;
  for (auto _ : state) {
    // Must be read before the instruction executes: an ST replaces this word, and CP moves on.
    const uint16_t overwritten = m.Memory[machine::AddressOf(m.Memory[m.CP])];
    machine::ExecuteInstruction(m);
    // Reloading at HALT lets the loop run for any number of iterations, while the step number
    // keeps rising.
    if (m.Halted) m = bench::Countdown(kRounds);
    tools::AppendTraceLine(lines, ++step, m, overwritten);
    // Past 1,048,576 bytes the text is dropped, so memory stays bounded however long the benchmark
    // runs.
    if (lines.size() > (1u << 20)) lines.clear();
  }
  benchmark::DoNotOptimize(lines.data());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

}  // namespace

BENCHMARK(TraceToFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(TraceLines);
BENCHMARK_MAIN();
