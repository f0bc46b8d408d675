// The run engine in the browser: the countdown of 4095 rounds run to HALT as the simulator
// runs it, asking the clock between stretches and giving the browser its turn every 20 ms;
// prints the instructions per second of each run and their median, for the benchmark page.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/workloads.h"
#include "machine/run.h"
#include "platform/web/web_backend.h"

namespace {

// The machine this runs on may be shared: its speed can halve for a second or two while
// others work. The measured runs go on for some seconds, so that the median does not come
// from one such spell alone.
constexpr int kLeastRuns = 5;
constexpr double kLeastMeasureMs = 4000;
// The browser first runs WebAssembly from a quick baseline compile and swaps in its optimised
// code some hundreds of milliseconds later (on a loaded machine, later still): runs before
// that are shown as warm-up and left out of the median.
constexpr int kLeastWarmUps = 3;
constexpr double kLeastWarmUpMs = 2000;
constexpr double kTurnEveryMs = 20;

double NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

struct Turns {
  double nextAt;
  int taken = 0;
};

bool GiveTurn(void* context, uint64_t) {
  Turns& turns = *static_cast<Turns*>(context);
  const double now = NowMs();
  if (now < turns.nextAt) return false;
  tarkino_web_yield();
  ++turns.taken;
  turns.nextAt = NowMs() + kTurnEveryMs;
  return false;
}

// One countdown to HALT with the browser's turns; its rate in millions of instructions/s,
// or a negative number when it did not halt.
double OneRun(const char* what) {
  machine::MachineState m = bench::Countdown(4095);
  Turns turns{NowMs() + kTurnEveryMs};
  machine::RunControl control;
  control.poll = GiveTurn;
  control.pollContext = &turns;
  const double start = NowMs();
  const machine::RunResult r = machine::Run(m, control);
  const double ms = NowMs() - start;
  if (r.outcome != machine::RunOutcome::Halted) return -1;
  const double rate = static_cast<double>(r.executed) / (ms * 1000.0);
  std::printf("%s: %llu instructions in %.1f ms, %.0f M instructions/s, %d turns\n", what,
              static_cast<unsigned long long>(r.executed), ms, rate, turns.taken);
  return rate;
}

}  // namespace

int main() {
  const double warmUpStart = NowMs();
  for (int run = 0; run < kLeastWarmUps || NowMs() - warmUpStart < kLeastWarmUpMs; ++run) {
    if (OneRun("warm-up") < 0) {
      std::printf("countdown: did not halt\n");
      return 1;
    }
  }
  std::vector<double> rates;
  const double measureStart = NowMs();
  while (static_cast<int>(rates.size()) < kLeastRuns || NowMs() - measureStart < kLeastMeasureMs) {
    const double rate = OneRun("countdown");
    if (rate < 0) {
      std::printf("countdown: did not halt\n");
      return 1;
    }
    rates.push_back(rate);
  }
  std::sort(rates.begin(), rates.end());
  const int runs = static_cast<int>(rates.size());
  std::printf("median: %.0f M instructions/s (%d runs, spread %.0f to %.0f)\n", rates[runs / 2], runs,
              rates.front(), rates.back());
  return 0;
}
