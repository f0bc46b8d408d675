// The history against the states seen going forward: random sequences of steps, runs and
// changes by hand, then back step by step to the load, back to addresses, the writers of a
// cell, and the loop of a repeating state.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "machine/history.h"
#include "machine/machine.h"
#include "machine/run.h"
#include "tests/machine/workloads.h"

namespace {

using namespace machine;
using namespace workloads;

// The context handed to StopWhenDue through the untyped pointer of RunControl; it has to outlive
// the run.
struct StopAfter {
  uint64_t at;
};
// The test is >= because polls come at intervals and may step over the number: with at 1000 and
// polls at 900 and 1200, the run stops at 1200.
bool StopWhenDue(void* context, uint64_t executed) {
  return executed >= static_cast<StopAfter*>(context)->at;
}

// A machine driven at random with its history, and every state it passed through as the
// reference step gives it: seen[n] is the machine after n events.
struct Drive {
  History h;
  MachineState m;
  std::vector<MachineState> seen;
  std::mt19937 rng;

  // The limits are in place before ResetHistory makes the loaded machine event 0, which is also
  // seen[0]. The seed fixes the whole sequence of commands, so a failure can be repeated.
  Drive(const MachineState& loaded, uint64_t every, size_t most, unsigned seed) : m(loaded), rng(seed) {
    h.snapshotEvery = every;
    h.mostSnapshots = most;
    ResetHistory(h, m);
    seen.push_back(m);
  }
  // The bounds of the distribution are inclusive, so the result is 0 to n - 1. n must be at least
  // 1: for 0 the upper bound would wrap to the largest unsigned number.
  unsigned Below(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(rng); }

  void Step() {
    // A halted machine makes no event, so seen must not grow either.
    if (m.Halted) return;
    StepWithHistory(h, m);
    // The reference goes on from the last reference state and not from m, so a mistake in m is not
    // copied into what it is compared with.
    MachineState r = seen.back();
    ExecuteInstruction(r);
    seen.push_back(r);
  }
  void RunSome(const std::string& what) {
    StopAfter stop{1 + Below(4000)};
    RunControl c;
    c.poll = StopWhenDue;
    c.pollContext = &stop;
    c.pollEvery = 1 + Below(700);
    // One run in three gets an address that it may never come to; the poll then still ends it.
    if (Below(3) == 0) c.stopAddress = static_cast<uint16_t>(Below(kMemoryWords));
    const RunResult r = RunWithHistory(h, m, c);
    MachineState ref = seen.back();
    // The run gives only its end and its count, so the states between are made here by single
    // instructions. A wrong count would leave ref at another point of the program than m.
    for (uint64_t i = 0; i < r.executed; ++i) {
      ExecuteInstruction(ref);
      seen.push_back(ref);
    }
    ExpectSameMachine(m, ref, what + ": the run");
  }
  // One change by hand makes one event and one entry in seen, even when the new value equals the
  // old. The reference is changed by plain assignment, without the history.
  void Change() {
    MachineState r = seen.back();
    switch (Below(3)) {
      case 0: {
        const uint16_t a = static_cast<uint16_t>(Below(kMemoryWords));
        const uint16_t v = static_cast<uint16_t>(Below(4096));
        ChangeByHand(h, m, HandField::Memory, a, v);
        r.Memory[a] = v;
        break;
      }
      case 1: {
        const uint16_t v = static_cast<uint16_t>(Below(4096));
        ChangeByHand(h, m, HandField::AC, 0, v);
        r.AC = v;  // Z stays
        break;
      }
      default: {
        // Returns before the push at the end, as no change was made and no event counted.
        if (m.Halted) return;
        const uint16_t v = static_cast<uint16_t>(Below(kMemoryWords));
        ChangeByHand(h, m, HandField::CP, 0, v);
        r.CP = v;
        break;
      }
    }
    seen.push_back(r);
  }
  // Out of ten commands, on average four are steps, four are runs and two are changes. most is
  // looked at only between commands, so the last run can go well past it.
  void Forward(const std::string& what, int commands, uint64_t most) {
    for (int i = 0; i < commands && seen.size() < most; ++i) {
      const unsigned k = Below(10);
      if (k < 4) {
        Step();
      } else if (k < 8) {
        RunSome(what);
      } else {
        Change();
      }
    }
    // The rule the tests build on: seen holds the load and one state for each event, so
    // seen[h.events] is the present machine. A failed ASSERT leaves only this method, not the test
    // that called it.
    ASSERT_EQ(h.events + 1, seen.size()) << what;
  }
};

struct Setting {
  const char* name;
  uint64_t every;
  size_t most;
};
// Dense snapshots thinned often; sparse ones, so that replays take the fast run; the default.
constexpr Setting kSettings[] = {{"every 64, at most 6", 64, 6},
                                 {"every 5000, at most 3", 5000, 3},
                                 {"default", kSnapshotEvery, kMostSnapshots}};

std::vector<Workload> AllWorkloads() {
  std::vector<Workload> w = HaltingWorkloads();
  for (Workload& e : EndlessWorkloads()) w.push_back(e);
  return w;
}

TEST(History, EveryStepBackToTheLoadGivesTheStatesSeenGoingForward) {
  // Each pair of setting and workload gets a seed of its own, the same at each run of the test.
  unsigned seed = 1;
  for (const Setting& s : kSettings) {
    for (const Workload& w : AllWorkloads()) {
      const std::string what = w.name + " (" + s.name + ")";
      Drive d(w.machine, s.every, s.most, seed++);
      d.Forward(what, 60, 6000);
      // An event is either an executed instruction or a change by hand, so the two counts must add
      // up to all events.
      EXPECT_EQ(InstructionsExecuted(d.h) + d.h.changes.size(), d.h.events) << what;
      EXPECT_LE(d.h.snapshots.size(), s.most + 1) << what;
      while (d.h.events > 0) {
        ASSERT_TRUE(StepBack(d.h, d.m)) << what;
        ExpectSameMachine(d.m, d.seen[d.h.events], what + " at event " + std::to_string(d.h.events));
        // One wrong state would likely spoil all the earlier ones reached from it, so the first
        // difference ends the test.
        if (testing::Test::HasFailure()) return;
      }
      // At the load there is nothing before: StepBack says so and must leave the machine as it is.
      EXPECT_FALSE(StepBack(d.h, d.m)) << what;
      ExpectSameMachine(d.m, w.machine, what + ": at the load");
    }
  }
}

TEST(History, AForwardCommandAfterStepsBackGoesOnFromThere) {
  Drive d(bench::ArraySum(), 64, 6, 7);
  d.Forward("array sum", 40, 5000);
  for (int i = 0; i < 100 && d.h.events > 0; ++i) StepBack(d.h, d.m);
  // Drops the states after the present one, which the next commands replace. Without this,
  // seen.back() would be a state of the abandoned future and the events would no longer match.
  d.seen.resize(d.h.events + 1);
  d.Forward("array sum, again", 40, 9000);
  // Walks back across the point where the new commands began. A snapshot or change kept from the
  // abandoned states would show here as a difference.
  while (StepBack(d.h, d.m)) {
    ExpectSameMachine(d.m, d.seen[d.h.events], "again at event " + std::to_string(d.h.events));
    if (testing::Test::HasFailure()) return;
  }
}

TEST(History, BackFromHaltAndFromAStoppedEndlessRun) {
  {
    MachineState m = Countdown(40);
    History h;
    ResetHistory(h, m);
    const RunResult r = RunWithHistory(h, m, RunControl{});
    ASSERT_EQ(r.outcome, RunOutcome::Halted);
    ASSERT_TRUE(StepBack(h, m));
    EXPECT_FALSE(m.Halted);
    // HALT sets CP to 0, so the address 5 has to be recovered by the history.
    EXPECT_EQ(m.CP, 5);  // at the HALT, not yet executed
    ExpectSameMachine(m, Reference(Countdown(40), r.executed - 1), "before the HALT");
  }
  for (const Workload& w : EndlessWorkloads()) {
    MachineState m = w.machine;
    History h;
    ResetHistory(h, m);
    // With no stop address and no poll, only the recognition of a repeated state ends this run.
    const RunResult r = RunWithHistory(h, m, RunControl{});
    ASSERT_EQ(r.outcome, RunOutcome::EndlessLoop) << w.name;
    ASSERT_TRUE(StepBack(h, m));
    ExpectSameMachine(m, Reference(w.machine, r.executed - 1), w.name + ": one back");
  }
}

// The latest earlier state with CP at the address, found by looking through the states seen.
TEST(History, BackToAnAddressFindsTheLatestEarlierStateThere) {
  unsigned seed = 100;
  for (const Setting& s : kSettings) {
    for (const Workload& w : AllWorkloads()) {
      const std::string what = w.name + " (" + s.name + ")";
      Drive d(w.machine, s.every, s.most, seed++);
      d.Forward(what, 30, 6000);
      for (int round = 0; round < 4 && d.h.events > 0; ++round) {
        // Half the time an address the machine has just been at.
        uint16_t a = static_cast<uint16_t>(d.Below(kMemoryWords));
        // Picks among the last 50 states before the present, or fewer: with 10 events the index is
        // 9 down to 0. The loop condition events > 0 keeps Below from being given 0.
        if (round % 2 == 0) a = d.seen[d.h.events - 1 - d.Below(static_cast<unsigned>(std::min<uint64_t>(d.h.events, 50)))].CP;
        // 0 also stands for no such state: BackToAddress then returns false and the machine ends
        // at the load. If the load itself is at the address, the event is the same but the result
        // is true.
        uint64_t want = 0;
        bool found = false;
        // The decrement after the test starts the search at events - 1, so the present state does
        // not count, and ends it after 0 without wrapping.
        for (uint64_t p = d.h.events; p-- > 0;) {
          if (d.seen[p].CP == a) {
            want = p;
            found = true;
            break;
          }
        }
        EXPECT_EQ(BackToAddress(d.h, d.m, a), found) << what << " address " << a;
        ASSERT_EQ(d.h.events, want) << what << " address " << a;
        ExpectSameMachine(d.m, d.seen[want], what + " back to " + std::to_string(a));
        d.seen.resize(want + 1);
      }
    }
  }
}

// The writers of a cell, by looking through the states seen: the ST before each event whose
// address field is the cell, or a change by hand.
TEST(History, TheWritersOfACellComeOneBeforeTheOther) {
  unsigned seed = 200;
  for (const Setting& s : kSettings) {
    for (const Workload& w : AllWorkloads()) {
      const std::string what = w.name + " (" + s.name + ")";
      Drive d(w.machine, s.every, s.most, seed++);
      d.Forward(what, 30, 6000);
      // A cell that ST writes in this program, when there is one.
      uint16_t cell = static_cast<uint16_t>(d.Below(kMemoryWords));
      // A random cell would seldom have writers, so the operand of the latest ST is preferred.
      for (uint64_t p = d.h.events; p-- > 0;) {
        const Word12 word = d.seen[p].Memory[d.seen[p].CP];
        if (!d.seen[p].Halted && OpCodeOf(word) == kST) {
          cell = AddressOf(word);
          break;
        }
      }
      // The bound is exclusive and moves down to each write found, so the next search gives the
      // one before it. At most 50 writers are followed.
      uint64_t before = d.h.events;
      for (int n = 0; n < 50; ++n) {
        std::optional<uint64_t> want;
        for (uint64_t p = before; p-- > 0;) {
          const MachineState& at = d.seen[p];
          // At a change by hand the word at CP was not executed, so an ST standing there wrote
          // nothing.
          const bool isChange = std::any_of(d.h.changes.begin(), d.h.changes.end(),
                                            [&](const HandChange& c) { return c.event == p; });
          const bool byHand = std::any_of(d.h.changes.begin(), d.h.changes.end(), [&](const HandChange& c) {
            return c.event == p && c.field == HandField::Memory && c.address == cell;
          });
          const Word12 word = at.Memory[at.CP];
          const bool st = !isChange && !at.Halted && OpCodeOf(word) == kST && AddressOf(word) == cell;
          if (byHand || (st && !isChange)) {
            want = p;
            break;
          }
        }
        const std::optional<CellWrite> got = LastWriteBefore(d.h, cell, before);
        ASSERT_EQ(got.has_value(), want.has_value()) << what << " cell " << cell << " before " << before;
        if (!got) break;
        ASSERT_EQ(got->event, *want) << what;
        EXPECT_EQ(got->before, d.seen[*want].Memory[cell]) << what;
        // The index is in range because the write lies before h.events and seen has one entry more
        // than there are events.
        EXPECT_EQ(got->after, d.seen[*want + 1].Memory[cell]) << what;
        if (!got->byHand) {
          EXPECT_EQ(got->cp, d.seen[*want].CP) << what;
          uint64_t changesBefore = 0;
          for (const HandChange& c : d.h.changes) changesBefore += c.event < *want;
          // Steps count instructions from 1, without the changes by hand. For event 7 with two
          // changes before it, five instructions came earlier, so its step is 7 - 2 + 1 = 6.
          EXPECT_EQ(got->step, *want - changesBefore + 1) << what;
        }
        before = got->event;
      }
    }
  }
}

TEST(History, TheSelfModifyingSumsWritersAreItsSTWithTheAddressesBefore) {
  // Cell 1 holds ADD /100 + k after k rounds; each round's ST at 5 wrote it.
  MachineState m = bench::ArraySum();
  History h;
  ResetHistory(h, m);
  for (int i = 0; i < 5 * 11; ++i) StepWithHistory(h, m);  // five rounds
  ChangeByHand(h, m, HandField::Memory, 1, MakeInstruction(kADD, 300));
  std::optional<CellWrite> w = LastWriteBefore(h, 1, h.events);
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->byHand);
  EXPECT_EQ(w->before, MakeInstruction(kADD, 105));
  for (int round = 5; round >= 1; --round) {
    w = LastWriteBefore(h, 1, w->event);
    ASSERT_TRUE(w) << round;
    EXPECT_FALSE(w->byHand);
    EXPECT_EQ(w->cp, 5);
    // A round is 11 instructions and its sixth is the ST: round 5 gives step 11 * 4 + 6 = 50, and
    // round 1 gives step 6.
    EXPECT_EQ(w->step, static_cast<uint64_t>(11 * (round - 1) + 6));
    EXPECT_EQ(w->before, MakeInstruction(kADD, static_cast<uint16_t>(100 + round - 1)));
    EXPECT_EQ(w->after, MakeInstruction(kADD, static_cast<uint16_t>(100 + round)));
  }
  // Before the first round's ST there is no writer: the word that was loaded does not count as a
  // write.
  EXPECT_FALSE(LastWriteBefore(h, 1, w->event));
}

TEST(History, TheLoopOfARepeatingStateHasItsAddressesAndPeriod) {
  struct Case {
    std::string name;
    MachineState machine;
    uint16_t lowest, highest;
    uint64_t period;
  };
  // The cases take the workloads by position, so their order matters to the numbers wanted. The
  // wrapping counter needs 5 instructions for each of 4096 values, a period of 20480.
  const std::vector<Workload> endless = EndlessWorkloads();
  const Case cases[] = {
      {"jump to itself", endless[0].machine, 0, 0, 1},
      {"writes memory and comes back", endless[1].machine, 0, 5, 6},
      {"counter that wraps", endless[2].machine, 0, 4, 5 * 4096},
      {"round the wrap", endless[3].machine, 0, 511, 512},
  };
  for (const Case& c : cases) {
    MachineState m = c.machine;
    // The name is qualified because a plain Run in a test body would find the member of
    // testing::Test. The run leaves m in a state that repeats, which is where FindLoop has to
    // start.
    const RunResult r = machine::Run(m, RunControl{});
    ASSERT_EQ(r.outcome, RunOutcome::EndlessLoop) << c.name;
    const std::optional<EndlessLoop> loop = FindLoop(m, r.executed + 1);
    ASSERT_TRUE(loop) << c.name;
    EXPECT_EQ(loop->lowest, c.lowest) << c.name;
    EXPECT_EQ(loop->highest, c.highest) << c.name;
    EXPECT_EQ(loop->period, c.period) << c.name;
  }
  // A machine that halts has no loop.
  EXPECT_FALSE(FindLoop(Countdown(3), 1'000'000));
}

}  // namespace
