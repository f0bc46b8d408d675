// Start-up to the welcome box, the real program on a pseudo-terminal of 80 x 25: one that
// answers the start-up question (as a terminal emulator does) and one that answers nothing
// (a bare pseudo-terminal, a serial console, a script), where only the probe's bound is spent.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "tests/e2e/pty_harness.h"
#include "tests/platform/test_dir.h"

namespace {

void StartToWelcome(benchmark::State& state, bool answers) {
  testing_support::ScratchDir dir;
  for (auto _ : state) {
    e2e::Session s;
    e2e::StartOptions o;
    o.workDir = dir.path.string();
    o.answerQueries = answers;
    const auto start = std::chrono::steady_clock::now();
    if (!e2e::Start(s, o) || !e2e::WaitForText(s, 11, "BIENVENIDO")) {
      state.SkipWithError("the welcome box did not show");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    state.PauseTiming();
    e2e::SendKey(s, e2e::Key::Enter);
    e2e::WaitForText(s, 13, "Nombre del fichero fuente");
    e2e::SendKey(s, e2e::Key::Esc);
    e2e::WaitForExit(s);
    state.ResumeTiming();
  }
}

void BM_WelcomeOnAnAnsweringTerminal(benchmark::State& state) { StartToWelcome(state, true); }
void BM_WelcomeOnABareTerminal(benchmark::State& state) { StartToWelcome(state, false); }

BENCHMARK(BM_WelcomeOnAnAnsweringTerminal)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_WelcomeOnABareTerminal)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
