// The fast run against single instructions: whole runs, runs stopped by the poll, runs to an
// address, and the verdict on runs that repeat a state.
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "machine/machine.h"
#include "machine/run.h"

namespace {

using namespace machine;

MachineState Program(std::initializer_list<std::pair<uint16_t, uint16_t>> cells) {
  MachineState m;
  for (auto [a, w] : cells) m.Memory[a] = w;
  ResetRegisters(m);
  return m;
}

void ExpectSameMachine(const MachineState& got, const MachineState& want, const std::string& what) {
  EXPECT_EQ(got.CP, want.CP) << what;
  EXPECT_EQ(got.AC, want.AC) << what;
  EXPECT_EQ(got.Z, want.Z) << what;
  EXPECT_EQ(got.Halted, want.Halted) << what;
  EXPECT_EQ(got.OpCode, want.OpCode) << what;
  EXPECT_EQ(got.AddressField, want.AddressField) << what;
  EXPECT_EQ(got.RI, want.RI) << what;
  EXPECT_EQ(got.CPBefore, want.CPBefore) << what;
  EXPECT_EQ(got.ACBefore, want.ACBefore) << what;
  EXPECT_TRUE(got.Memory == want.Memory) << what << ": memory differs";
}

// The reference: `count` single instructions, fewer if a HALT comes first.
MachineState Reference(MachineState m, uint64_t count) {
  for (uint64_t i = 0; i < count && !m.Halted; ++i) ExecuteInstruction(m);
  return m;
}

struct NamedProgram {
  const char* name;
  MachineState machine;
};

// Programs that halt, each with something the fast run must get right.
std::vector<NamedProgram> HaltingPrograms() {
  std::vector<NamedProgram> programs;
  programs.push_back({"countdown", Program({
                                       {0, MakeInstruction(kLD, 100)},
                                       {1, MakeInstruction(kDEC, 0)},
                                       {2, MakeInstruction(kST, 100)},
                                       {3, MakeInstruction(kBZ, 5)},
                                       {4, MakeInstruction(kBR, 0)},
                                       {5, MakeInstruction(kHALT, 0)},
                                       {100, 3000},
                                   })});
  programs.push_back({"multiplication", Program({
                                            {0, MakeInstruction(kLD, 100)},
                                            {1, MakeInstruction(kADD, 101)},
                                            {2, MakeInstruction(kST, 100)},
                                            {3, MakeInstruction(kLD, 102)},
                                            {4, MakeInstruction(kDEC, 0)},
                                            {5, MakeInstruction(kST, 102)},
                                            {6, MakeInstruction(kBZ, 8)},
                                            {7, MakeInstruction(kBR, 0)},
                                            {8, MakeInstruction(kHALT, 0)},
                                            {101, 37}, {102, 500},
                                        })});
  {
    // The sum of 300 words, the address of the ADD moved on by ST each round.
    MachineState m = Program({
        {0, MakeInstruction(kLD, 20)},   {1, MakeInstruction(kADD, 100)},
        {2, MakeInstruction(kST, 20)},   {3, MakeInstruction(kLD, 1)},
        {4, MakeInstruction(kADD, 21)},  {5, MakeInstruction(kST, 1)},
        {6, MakeInstruction(kLD, 22)},   {7, MakeInstruction(kDEC, 0)},
        {8, MakeInstruction(kST, 22)},   {9, MakeInstruction(kBZ, 11)},
        {10, MakeInstruction(kBR, 0)},   {11, MakeInstruction(kHALT, 0)},
        {21, 1}, {22, 300},
    });
    for (uint16_t i = 0; i < 300; ++i) m.Memory[100 + i] = static_cast<uint16_t>(i * 13 % 4096);
    programs.push_back({"self-modifying array sum", m});
  }
  {
    // Four rounds through all of memory and round the wrap, one BR per round over the HALT.
    // The cells that hold data are executed too, so they hold harmless words.
    MachineState m;
    for (uint16_t a = 0; a < kMemoryWords; ++a) m.Memory[a] = MakeInstruction(kCLR, 0);
    m.Memory[0] = MakeInstruction(kLD, 300);
    m.Memory[1] = MakeInstruction(kDEC, 0);
    m.Memory[2] = MakeInstruction(kST, 300);
    m.Memory[3] = MakeInstruction(kADD, 301);  // N - 1024: 0 when done
    m.Memory[4] = MakeInstruction(kBZ, 6);
    m.Memory[5] = MakeInstruction(kBR, 7);
    m.Memory[6] = MakeInstruction(kHALT, 0);
    m.Memory[300] = MakeInstruction(kADD, 4);  // N = 1028, counted down to 1024
    m.Memory[301] = MakeInstruction(kDEC, 0);  // 3072
    ResetRegisters(m);
    programs.push_back({"rounds of the wrap", m});
  }
  {
    // Cells with bits 15..12 set, a stale Z at the start and ST into the next instruction.
    MachineState m = Program({
        {0, static_cast<uint16_t>(0xF000 | MakeInstruction(kBZ, 10))},  // Z stale: taken
        {10, static_cast<uint16_t>(0x3000 | MakeInstruction(kLD, 200))},
        {11, MakeInstruction(kADD, 200)},
        {12, MakeInstruction(kST, 13)},  // the next instruction, overwritten
        {13, MakeInstruction(kBR, 0)},   // becomes LD /70
        {14, MakeInstruction(kHALT, 0)},
        {200, 0xA123},
    });
    m.AC = 77;  // changed by hand: Z stays true
    programs.push_back({"stale Z, high bits, ST into the next word", m});
  }
  return programs;
}

TEST(FastRun, WholeRunsEqualSingleInstructions) {
  for (const NamedProgram& p : HaltingPrograms()) {
    MachineState fast = p.machine;
    const RunResult r = machine::Run(fast, RunControl{});
    MachineState slow = p.machine;
    uint64_t count = 0;
    while (!slow.Halted && count < 100'000'000) {
      ExecuteInstruction(slow);
      ++count;
    }
    ASSERT_TRUE(slow.Halted) << p.name;
    EXPECT_EQ(r.outcome, RunOutcome::Halted) << p.name;
    EXPECT_EQ(r.executed, count) << p.name;
    ExpectSameMachine(fast, slow, p.name);
  }
}

TEST(FastRun, AHaltedMachineRunsNothing) {
  MachineState m = Program({{0, MakeInstruction(kCLR, 0)}});
  m.Halted = true;
  const RunResult r = machine::Run(m, RunControl{});
  EXPECT_EQ(r.outcome, RunOutcome::Halted);
  EXPECT_EQ(r.executed, 0u);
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

TEST(FastRun, RunsStoppedByThePollEqualSingleInstructions) {
  std::mt19937 random(12345);
  for (const NamedProgram& p : HaltingPrograms()) {
    for (int trial = 0; trial < 20; ++trial) {
      StopAfter stopper;
      stopper.stopAtCall = 1 + random() % 8;
      RunControl control;
      control.poll = StopAfterPoll;
      control.pollContext = &stopper;
      control.pollEvery = 1 + random() % 3000;
      MachineState fast = p.machine;
      const RunResult r = machine::Run(fast, control);
      const std::string what = std::string(p.name) + ", every " +
                               std::to_string(control.pollEvery) + ", stop at call " +
                               std::to_string(stopper.stopAtCall);
      if (r.outcome == RunOutcome::Interrupted) {
        ASSERT_FALSE(stopper.counts.empty());
        EXPECT_GE(r.executed, stopper.counts.back()) << what;
      } else {
        EXPECT_EQ(r.outcome, RunOutcome::Halted) << what;
      }
      ExpectSameMachine(fast, Reference(p.machine, r.executed), what);
      // The program goes on from there as if it had never stopped.
      const RunResult rest = machine::Run(fast, RunControl{});
      EXPECT_EQ(rest.outcome, RunOutcome::Halted) << what;
      ExpectSameMachine(fast, Reference(p.machine, r.executed + rest.executed), what + ", rest");
    }
  }
}

TEST(FastRun, ThePollComesAboutEverySoManyInstructions) {
  const MachineState program = HaltingPrograms()[1].machine;  // multiplication: 8 per round
  for (uint64_t every : {50u, 200u, 500u}) {
    StopAfter recorder;
    RunControl control;
    control.poll = StopAfterPoll;
    control.pollContext = &recorder;
    control.pollEvery = every;
    MachineState m = program;
    const RunResult r = machine::Run(m, control);
    ASSERT_GT(recorder.counts.size(), 3u) << every << " " << r.executed << " " << int(r.outcome);
    for (size_t i = 3; i < recorder.counts.size(); ++i) {
      const uint64_t gap = recorder.counts[i] - recorder.counts[i - 1];
      EXPECT_GE(gap, every / 2) << every;
      EXPECT_LE(gap, every * 2) << every;
    }
  }
}

TEST(FastRun, RunsToAnAddressEqualSingleInstructions) {
  for (const NamedProgram& p : HaltingPrograms()) {
    for (uint16_t stop : {0, 1, 3, 5, 9, 11, 12, 13, 100, 200, 300, 511}) {
      RunControl control;
      control.stopAddress = stop;
      MachineState fast = p.machine;
      const RunResult r = machine::Run(fast, control);
      MachineState slow = p.machine;
      uint64_t count = 0;
      while (!slow.Halted && slow.CP != stop) {
        ExecuteInstruction(slow);
        ++count;
      }
      const std::string what = std::string(p.name) + " to " + std::to_string(stop);
      EXPECT_EQ(r.outcome, slow.Halted ? RunOutcome::Halted : RunOutcome::ReachedAddress) << what;
      EXPECT_EQ(r.executed, count) << what;
      ExpectSameMachine(fast, slow, what);
    }
  }
}

// Programs that can never halt, and programs that look alike but do halt.
struct LoopCase {
  const char* name;
  MachineState machine;
  RunOutcome want;
  uint64_t verdictWithin;  // instructions
};

std::vector<LoopCase> LoopCases() {
  std::vector<LoopCase> cases;
  cases.push_back({"jump to itself", Program({{7, MakeInstruction(kBR, 7)}}), RunOutcome::EndlessLoop, 10});
  {
    MachineState m = Program({{0, MakeInstruction(kBR, 0)}});
    m.CP = 0;
    m.AC = 5;  // Z stale and true
    cases.push_back({"jump to itself with AC set by hand", m, RunOutcome::EndlessLoop, 10});
  }
  cases.push_back({"writes memory but comes back to the same values",
                   Program({
                       {0, MakeInstruction(kLD, 100)},
                       {1, MakeInstruction(kADD, 101)},
                       {2, MakeInstruction(kST, 100)},  // 5 -> 6
                       {3, MakeInstruction(kDEC, 0)},
                       {4, MakeInstruction(kST, 100)},  // 6 -> 5
                       {5, MakeInstruction(kBR, 0)},
                       {100, 5}, {101, 1},
                   }),
                   RunOutcome::EndlessLoop, 1000});
  cases.push_back({"counter that wraps after 4096 rounds",
                   Program({
                       {0, MakeInstruction(kLD, 100)},
                       {1, MakeInstruction(kADD, 101)},
                       {2, MakeInstruction(kST, 100)},
                       {3, MakeInstruction(kCLR, 0)},
                       {4, MakeInstruction(kBR, 0)},
                       {101, 1},
                   }),
                   RunOutcome::EndlessLoop, 5 * 4096 * 4});
  {
    MachineState m;
    for (uint16_t a = 0; a < kMemoryWords; ++a) m.Memory[a] = MakeInstruction(kCLR, 0);
    ResetRegisters(m);
    cases.push_back({"round and round the wrap without a branch", m, RunOutcome::EndlessLoop,
                     512 * 8});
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
