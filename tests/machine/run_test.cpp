// The fast run against single instructions: whole runs, runs cut by the poll into slices of
// any length, runs to an address, and the verdict on runs that repeat a state.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "machine/run.h"
#include "tests/machine/workloads.h"

namespace {

using namespace machine;
using namespace workloads;

// The halting workloads, and one that only a whole run meets: AC set by hand, so that Z is
// stale when the first instruction, a BZ, tests it.
std::vector<Workload> RunWorkloads() {
  std::vector<Workload> w = HaltingWorkloads();
  MachineState m = Program({
      {0, WithHighBits(0xF, MakeInstruction(kBZ, 10))},  // Z stale and true: taken
      {10, WithHighBits(0x3, MakeInstruction(kLD, 200))},
      {11, MakeInstruction(kADD, 200)},
      {12, MakeInstruction(kST, 13)},  // the next instruction, overwritten
      {13, MakeInstruction(kBR, 0)},   // becomes LD /70
      {14, MakeInstruction(kHALT, 0)},
      {200, 0xA123},
  });
  m.AC = 77;
  w.push_back({"stale Z, high bits, ST into the next word", m});
  return w;
}

TEST(FastRun, WholeRunsEqualSingleInstructions) {
  for (const Workload& w : RunWorkloads()) {
    MachineState fast = w.machine;
    const RunResult r = machine::Run(fast, RunControl{});
    MachineState slow = w.machine;
    uint64_t count = 0;
    while (!slow.Halted && count < 100'000'000) {
      ExecuteInstruction(slow);
      ++count;
    }
    ASSERT_TRUE(slow.Halted) << w.name;
    EXPECT_EQ(r.outcome, RunOutcome::Halted) << w.name;
    EXPECT_EQ(r.executed, count) << w.name;
    ExpectSameMachine(fast, slow, w.name);
  }
}

TEST(FastRun, AHaltedMachineOrOneAtItsAddressRunsNothing) {
  MachineState m = Program({{0, MakeInstruction(kCLR, 0)}, {5, MakeInstruction(kDEC, 0)}});
  m.Halted = true;
  const MachineState before = m;
  RunResult r = machine::Run(m, RunControl{});
  EXPECT_EQ(r.outcome, RunOutcome::Halted);
  EXPECT_EQ(r.executed, 0u);
  ExpectSameMachine(m, before, "halted");

  m.Halted = false;
  m.CP = 5;
  RunControl control;
  control.stopAddress = 5;
  r = machine::Run(m, control);
  EXPECT_EQ(r.outcome, RunOutcome::ReachedAddress);
  EXPECT_EQ(r.executed, 0u);
  EXPECT_EQ(m.CP, 5);
  EXPECT_EQ(m.AC, 0);
}

struct StopAfter {
  uint64_t calls = 0;
  uint64_t stopAtCall = 0;
  std::vector<uint64_t> counts;
};
bool StopAfterPoll(void* context, uint64_t executed) {
  auto& s = *static_cast<StopAfter*>(context);
  s.counts.push_back(executed);
  return ++s.calls == s.stopAtCall;
}

// A run cut by a key at its first, second, ... poll, then resumed by another run, slice after
// slice until the end: after every slice the machine, the record of the last instruction
// included, is the one that many single instructions give. With and without a stop address.
TEST(FastRun, RunsCutIntoSlicesOfAnyLengthEqualSingleInstructions) {
  std::mt19937 random(12345);
  for (const Workload& w : RunWorkloads()) {
    for (int trial = 0; trial < 6; ++trial) {
      const bool toAddress = trial % 2 == 1;
      RunControl control;
      if (toAddress) control.stopAddress = static_cast<uint16_t>(random() % 16);
      MachineState fast = w.machine;
      MachineState slow = w.machine;
      RunResult r{RunOutcome::Interrupted, 0};
      for (int slice = 0; slice < 2000 && r.outcome == RunOutcome::Interrupted; ++slice) {
        StopAfter stopper;
        stopper.stopAtCall = 1 + random() % 3;
        control.poll = StopAfterPoll;
        control.pollContext = &stopper;
        control.pollEvery = random() % 4 == 0 ? 1 + random() % 8 : 1 + random() % 20'000;
        r = machine::Run(fast, control);
        const std::string what = w.name + ", slice " + std::to_string(slice) + " of every " +
                                 std::to_string(control.pollEvery);
        if (r.outcome == RunOutcome::Interrupted) {
          // Stopped where the poll was asked, and the poll was told the true count.
          ASSERT_EQ(stopper.counts.size(), stopper.stopAtCall) << what;
          EXPECT_EQ(r.executed, stopper.counts.back()) << what;
        }
        for (uint64_t i = 0; i < r.executed; ++i) ExecuteInstruction(slow);
        if (r.outcome == RunOutcome::ReachedAddress) {
          EXPECT_EQ(fast.CP, *control.stopAddress) << what;
        } else if (r.outcome == RunOutcome::Halted) {
          EXPECT_TRUE(slow.Halted) << what;
        } else {
          ASSERT_EQ(r.outcome, RunOutcome::Interrupted) << what;
        }
        ExpectSameMachine(fast, slow, what);
        if (::testing::Test::HasFailure()) return;
      }
      EXPECT_NE(r.outcome, RunOutcome::Interrupted) << w.name << ": never came to an end";
      EXPECT_NE(r.outcome, RunOutcome::EndlessLoop) << w.name;
    }
  }
}

TEST(FastRun, ThePollComesAboutEverySoManyInstructions) {
  const MachineState program = bench::Multiplication();  // a branch every 8 instructions
  for (uint64_t every : {1u, 50u, 200u, 500u, 100'000u}) {
    StopAfter recorder;
    RunControl control;
    control.poll = StopAfterPoll;
    control.pollContext = &recorder;
    control.pollEvery = every;
    MachineState m = program;
    const RunResult r = machine::Run(m, control);
    ASSERT_EQ(r.outcome, RunOutcome::Halted);
    ASSERT_GE(recorder.counts.size(), r.executed / (every + 8)) << every;
    for (size_t i = 1; i < recorder.counts.size(); ++i) {
      const uint64_t gap = recorder.counts[i] - recorder.counts[i - 1];
      EXPECT_GE(gap, every) << every;
      EXPECT_LE(gap, every + 8) << every;
    }
  }
}

TEST(FastRun, RunsToAnAddressEqualSingleInstructions) {
  for (const Workload& w : RunWorkloads()) {
    // Code, data that ST writes (20, 30, 40, 100, 101), cells whose instruction ST rewrites
    // (1, 6, 13), the wrap (0, 511), and cells never reached.
    for (uint16_t stop : {0, 1, 3, 5, 6, 9, 11, 12, 13, 20, 30, 40, 100, 101, 200, 300, 511}) {
      RunControl control;
      control.stopAddress = stop;
      MachineState fast = w.machine;
      const RunResult r = machine::Run(fast, control);
      MachineState slow = w.machine;
      uint64_t count = 0;
      while (!slow.Halted && slow.CP != stop) {
        ExecuteInstruction(slow);
        ++count;
      }
      const std::string what = w.name + " to " + std::to_string(stop);
      EXPECT_EQ(r.outcome, slow.Halted ? RunOutcome::Halted : RunOutcome::ReachedAddress) << what;
      EXPECT_EQ(r.executed, count) << what;
      ExpectSameMachine(fast, slow, what);
    }
  }
}

// Programs that can never halt, and programs that look alike but do halt.
struct LoopCase {
  std::string name;
  MachineState machine;
  RunOutcome want;
  uint64_t verdictWithin;  // instructions
};

std::vector<LoopCase> LoopCases() {
  std::vector<LoopCase> cases;
  for (const Workload& w : EndlessWorkloads()) {
    const uint64_t within = w.name == "counter that wraps after 4096 rounds" ? 5 * 4096 * 4
                            : w.name == "round and round the wrap without a branch" ? 512 * 8
                                                                                      : 1000;
    cases.push_back({w.name, w.machine, RunOutcome::EndlessLoop, within});
  }
  {
    MachineState m = Program({{0, MakeInstruction(kBR, 0)}});
    m.AC = 5;  // Z stale and true
    cases.push_back({"jump to itself with AC set by hand", m, RunOutcome::EndlessLoop, 10});
  }
  {
    // A round of 50 times 4096 inner rounds: a period of about a million instructions.
    MachineState m = Program({
        {0, MakeInstruction(kLD, 100)}, {1, MakeInstruction(kDEC, 0)},
        {2, MakeInstruction(kST, 100)}, {3, MakeInstruction(kBZ, 5)},
        {4, MakeInstruction(kBR, 0)},   {5, MakeInstruction(kLD, 101)},
        {6, MakeInstruction(kDEC, 0)},  {7, MakeInstruction(kST, 101)},
        {8, MakeInstruction(kBZ, 10)},  {9, MakeInstruction(kBR, 0)},
        {10, MakeInstruction(kLD, 102)}, {11, MakeInstruction(kST, 101)},
        {12, MakeInstruction(kBR, 0)},
        {100, 0}, {101, 50}, {102, 50},
    });
    cases.push_back({"period of a million", m, RunOutcome::EndlessLoop, 8'000'000});
  }
  cases.push_back({"halts after 4095 rounds of a loop that writes memory",
                   Program({
                       {0, MakeInstruction(kLD, 100)},
                       {1, MakeInstruction(kADD, 101)},
                       {2, MakeInstruction(kST, 100)},
                       {3, MakeInstruction(kBZ, 6)},
                       {4, MakeInstruction(kCLR, 0)},
                       {5, MakeInstruction(kBR, 0)},
                       {6, MakeInstruction(kHALT, 0)},
                       {100, 1}, {101, 1},
                   }),
                   RunOutcome::Halted, 0});
  {
    // Nested countdowns: the inner state repeats 4095 times over, but the outer count moves.
    MachineState m = Program({
        {0, MakeInstruction(kLD, 100)},  {1, MakeInstruction(kDEC, 0)},
        {2, MakeInstruction(kST, 100)},  {3, MakeInstruction(kBZ, 5)},
        {4, MakeInstruction(kBR, 0)},    {5, MakeInstruction(kLD, 101)},
        {6, MakeInstruction(kDEC, 0)},   {7, MakeInstruction(kST, 101)},
        {8, MakeInstruction(kBZ, 10)},   {9, MakeInstruction(kBR, 0)},
        {10, MakeInstruction(kHALT, 0)},
        {100, 0}, {101, 300},
    });
    cases.push_back({"halts after 300 rounds of 4096", m, RunOutcome::Halted, 0});
  }
  return cases;
}

TEST(FastRun, RepeatedStatesAreReportedAndOnlyThen) {
  for (const LoopCase& c : LoopCases()) {
    MachineState fast = c.machine;
    const RunResult r = machine::Run(fast, RunControl{});
    EXPECT_EQ(r.outcome, c.want) << c.name;
    if (c.want == RunOutcome::EndlessLoop) {
      EXPECT_LE(r.executed, c.verdictWithin) << c.name;
    }
    ExpectSameMachine(fast, Reference(c.machine, r.executed), c.name);
  }
}

TEST(FastRun, ALoopVerdictAlsoOnTheWayToAnAddressNeverReached) {
  for (const LoopCase& c : LoopCases()) {
    if (c.want != RunOutcome::EndlessLoop) continue;
    // An address the loop never comes to, if there is one.
    std::array<bool, kMemoryWords> visited{};
    MachineState probe = c.machine;
    for (uint64_t i = 0; i < 2 * c.verdictWithin; ++i) {
      visited[probe.CP] = true;
      ExecuteInstruction(probe);
    }
    int stop = -1;
    for (int a = kMemoryWords - 1; a >= 0 && stop < 0; --a) {
      if (!visited[static_cast<size_t>(a)]) stop = a;
    }
    if (stop < 0) continue;
    RunControl control;
    control.stopAddress = static_cast<uint16_t>(stop);
    MachineState fast = c.machine;
    const RunResult r = machine::Run(fast, control);
    EXPECT_EQ(r.outcome, RunOutcome::EndlessLoop) << c.name;
    ExpectSameMachine(fast, Reference(c.machine, r.executed), c.name);
  }
  // The address is inside the loop: it is reached, not a loop.
  MachineState m = Program({{0, MakeInstruction(kCLR, 0)}, {1, MakeInstruction(kBR, 0)}});
  RunControl control;
  control.stopAddress = 1;
  EXPECT_EQ(machine::Run(m, control).outcome, RunOutcome::ReachedAddress);
  EXPECT_EQ(m.CP, 1);
}

}  // namespace
