// Random memory images run by the engine of this build (handlers that jump, handlers that
// return to a loop, or the loop over the cells) against single instructions: any words, any
// registers, any stop address and any poll.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "machine/run.h"
#include "machine/threaded_engine.h"
#include "tests/machine/workloads.h"

namespace {

using namespace machine;
using namespace workloads;

// Image i is made from kSeed + i, so that a failing image can be made again on its own.
constexpr uint32_t kSeed = 20270101;
constexpr int kImages = 100'000;

struct RandomCase {
  MachineState machine;
  std::optional<uint16_t> stop;
  uint64_t pollEvery = 1;
  uint64_t stopAtPoll = 0;  // the poll that asks to stop, counted from 1
};

// Words with every bit random, bits 15..12 included. Most images keep their addresses in a
// few cells and have few HALTs, so that ST writes the code it runs and loops form; the others
// spread over all of memory, the step from the last cell to the first among them.
RandomCase MakeCase(uint32_t seed) {
  std::mt19937 random(seed);
  const uint32_t spans[] = {4, 16, 64, kMemoryWords};
  const uint32_t span = spans[random() % 4];
  const uint32_t base = random() % 2 == 0 ? 0 : kMemoryWords - span;  // low memory, or up to 511
  const uint32_t halts = random() % 4;  // in 64ths of the words that would be a HALT
  RandomCase c;
  MachineState& m = c.machine;
  for (uint32_t a = 0; a < kMemoryWords; ++a) {
    uint16_t word = static_cast<uint16_t>(random());
    const uint32_t address = (base + random() % span) & kAddressMask;
    uint8_t op = OpCodeOf(word);
    if (op == kHALT && random() % 64 >= halts * 16 + 1) op = static_cast<uint8_t>(random() % 7);
    word = static_cast<uint16_t>((word & 0xF000) | MakeInstruction(op, static_cast<uint16_t>(address)));
    m.Memory[a] = word;
  }
  m.CP = static_cast<uint16_t>((base + random() % span) & kAddressMask);
  m.AC = random() % 4 == 0 ? 0 : static_cast<Word12>(random() & kWordMask);
  m.Z = random() % 2 == 0;  // stale as often as not
  m.Halted = random() % 64 == 0;
  m.RI = static_cast<uint16_t>(random());
  m.OpCode = OpCodeOf(m.RI);
  m.AddressField = AddressOf(m.RI);
  m.CPBefore = static_cast<uint16_t>(random() & kAddressMask);
  m.ACBefore = static_cast<uint16_t>(random() & kWordMask);
  m.BranchTaken = random() % 2 == 0;
  if (random() % 4 != 0) c.stop = static_cast<uint16_t>((base + random() % span) & kAddressMask);
  switch (random() % 3) {
    case 0: c.pollEvery = 1 + random() % 8; break;
    case 1: c.pollEvery = 1 + random() % 300; break;
    default: c.pollEvery = 1 + random() % 20'000; break;
  }
  // Mostly a key at one of the first polls; otherwise at the 50th, which bounds a run whose
  // loop is too long to be seen soon.
  c.stopAtPoll = random() % 4 == 0 ? 50 : 1 + random() % 3;
  return c;
}

struct PollLog {
  uint64_t stopAt = 0;
  std::vector<uint64_t> counts;
};
bool LoggedPoll(void* context, uint64_t executed) {
  auto& log = *static_cast<PollLog*>(context);
  log.counts.push_back(executed);
  return log.counts.size() == log.stopAt;
}

bool SameState(const MachineState& a, const MachineState& b) {
  return a.CP == b.CP && a.AC == b.AC && a.Memory == b.Memory;
}

// Checks the run of one image against single instructions: it ended where they say it ends,
// after as many instructions, with the same machine and record.
void CheckRun(const RandomCase& c, const std::string& what, RunOutcome* outcome) {
  RunControl control;
  control.stopAddress = c.stop;
  PollLog log;
  log.stopAt = c.stopAtPoll;
  control.poll = LoggedPoll;
  control.pollContext = &log;
  control.pollEvery = c.pollEvery;
  MachineState fast = c.machine;
  const RunResult r = machine::Run(fast, control);
  *outcome = r.outcome;

  MachineState slow = c.machine;
  for (uint64_t i = 0; i < r.executed; ++i) {
    // Nothing that ends a run came before the end.
    ASSERT_FALSE(slow.Halted) << what << ": halted after " << i;
    ASSERT_FALSE(c.stop && slow.CP == *c.stop) << what << ": at the address after " << i;
    ExecuteInstruction(slow);
  }
  switch (r.outcome) {
    case RunOutcome::Halted: EXPECT_TRUE(slow.Halted) << what; break;
    case RunOutcome::ReachedAddress:
      EXPECT_FALSE(slow.Halted) << what;
      EXPECT_TRUE(c.stop && slow.CP == *c.stop) << what;
      break;
    case RunOutcome::Interrupted:
      EXPECT_FALSE(slow.Halted) << what;
      EXPECT_FALSE(c.stop && slow.CP == *c.stop) << what;
      ASSERT_EQ(log.counts.size(), c.stopAtPoll) << what;
      EXPECT_EQ(log.counts.back(), r.executed) << what;
      break;
    case RunOutcome::EndlessLoop: {
      // The state came back to one of the r.executed before it, so it comes back again within
      // as many instructions, passing neither HALT nor the stop address.
      EXPECT_FALSE(slow.Halted) << what;
      MachineState probe = slow;
      bool back = false;
      for (uint64_t i = 0; i < r.executed && !back; ++i) {
        ASSERT_FALSE(probe.Halted || (c.stop && probe.CP == *c.stop)) << what;
        ExecuteInstruction(probe);
        back = SameState(probe, slow);
      }
      EXPECT_TRUE(back) << what << ": no repeat within " << r.executed;
      break;
    }
  }
  ExpectSameMachine(fast, slow, what);
}

std::string Describe(int image, const RandomCase& c) {
  return "seed " + std::to_string(kSeed) + " + image " + std::to_string(image) + " (CP " +
         std::to_string(c.machine.CP) + ", AC " + std::to_string(c.machine.AC) + ", Z " +
         std::to_string(c.machine.Z) + ", stop " +
         (c.stop ? std::to_string(*c.stop) : std::string("none")) + ", poll every " +
         std::to_string(c.pollEvery) + ", key at poll " + std::to_string(c.stopAtPoll) + ")";
}

TEST(RandomImages, RunsEqualSingleInstructions) {
  int outcomes[4] = {};
  for (int image = 0; image < kImages; ++image) {
    const RandomCase c = MakeCase(kSeed + static_cast<uint32_t>(image));
    RunOutcome outcome;
    CheckRun(c, Describe(image, c), &outcome);
    if (::testing::Test::HasFailure()) return;
    ++outcomes[static_cast<int>(outcome)];
  }
  // The images meet every way a run ends, each many times.
  for (int outcome = 0; outcome < 4; ++outcome) EXPECT_GT(outcomes[outcome], kImages / 100) << outcome;
}

// Stretches of random budgets, without the run around them: every one that ends with its
// budget spent leaves the record of the instruction before it, a taken branch or the step
// from the last cell to the first, as single instructions do.
TEST(RandomImages, SpentStretchesEqualSingleInstructions) {
  std::mt19937 budgets(kSeed);
  for (int image = 0; image < kImages / 10; ++image) {
    RandomCase c = MakeCase(kSeed + static_cast<uint32_t>(image));
    MachineState slow = c.machine;
    slow.Halted = false;
    ExecuteInstruction(slow);  // so that Z is AC = 0, as the engine begins
    if (slow.Halted) continue;
    Engine e;
    LoadEngine(e, slow, std::nullopt);
    const std::string what = Describe(image, c);
    for (int stretch = 0; stretch < 20; ++stretch) {
      const uint64_t budget = 1 + budgets() % (budgets() % 2 == 0 ? 4 : 2000);
      const Stretch s = RunStretch(e, budget);
      for (uint64_t i = 0; i < s.executed; ++i) ExecuteInstruction(slow);
      MachineState got;
      StoreEngine(e, got);
      ExpectSameMachine(got, slow, what + ", stretch " + std::to_string(stretch));
      if (::testing::Test::HasFailure()) return;
      if (s.end != StretchEnd::Spent) break;
    }
  }
}

}  // namespace
