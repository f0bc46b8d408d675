// The threaded engine against single instructions: stretches of any length, the stop
// address, the saved state and its return, and a stack that stays flat over a long run.
#include "machine/threaded_engine.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <optional>
#include <random>
#include <string>

#include "tests/machine/workloads.h"

namespace {

using namespace machine;
using namespace workloads;

MachineState Stored(const Engine& e) {
  MachineState m;
  StoreEngine(e, m);
  return m;
}

// Budgets mostly short, now and then very long.
uint64_t RandomBudget(std::mt19937& random) {
  switch (random() % 4) {
    case 0: return 1 + random() % 4;
    case 1: return 1 + random() % 100;
    case 2: return 1 + random() % 5000;
    default: return 1 + random() % 200'000;
  }
}

TEST(ThreadedEngine, StretchesOfAnyLengthEqualSingleInstructions) {
  std::mt19937 random(2024);
  for (const Workload& w : HaltingWorkloads()) {
    // Trial 0 spends a budget of 1 at every taken branch and every step past the last cell;
    // the others take random budgets.
    for (int trial = 0; trial < 5; ++trial) {
      Engine e;
      LoadEngine(e, w.machine, std::nullopt);
      MachineState reference = w.machine;
      uint64_t total = 0;
      for (int stretch = 0; stretch < 1'000'000 && !reference.Halted; ++stretch) {
        const uint64_t budget = trial == 0 ? 1 : RandomBudget(random);
        const Stretch s = RunStretch(e, budget);
        total += s.executed;
        const std::string what = w.name + " after " + std::to_string(total);
        for (uint64_t i = 0; i < s.executed; ++i) ExecuteInstruction(reference);
        if (s.end == StretchEnd::Spent) {
          // Only a taken branch or the step after the last cell ends a stretch.
          EXPECT_GE(s.executed, budget) << what;
          EXPECT_LE(s.executed, budget + kMemoryWords - 1) << what;
          EXPECT_TRUE(reference.CP != NextAddress(reference.CPBefore) ||
                      reference.CPBefore == kMemoryWords - 1 ||
                      reference.OpCode == kBR || reference.OpCode == kBZ)
              << what;
        } else {
          ASSERT_EQ(s.end, StretchEnd::Halted) << what;
          EXPECT_TRUE(reference.Halted) << what;
        }
        ExpectSameMachine(Stored(e), reference, what);
        if (::testing::Test::HasFailure()) return;
      }
      EXPECT_TRUE(reference.Halted) << w.name;
    }
  }
}

TEST(ThreadedEngine, StopsRightBeforeTheStopAddress) {
  std::mt19937 random(77);
  for (const Workload& w : HaltingWorkloads()) {
    // Addresses of code, of data written by ST (100, 30, 20, 40), of the cell that ST
    // rewrites (1, 6), past the end (511), and never reached (450).
    for (uint16_t stop : {0, 1, 2, 3, 5, 6, 9, 11, 20, 30, 40, 100, 300, 450, 511}) {
      MachineState reference = w.machine;
      uint64_t count = 0;
      while (!reference.Halted && reference.CP != stop) {
        ExecuteInstruction(reference);
        ++count;
      }
      Engine e;
      LoadEngine(e, w.machine, stop);
      Stretch s;
      uint64_t total = 0;
      do {
        s = RunStretch(e, RandomBudget(random));
        total += s.executed;
      } while (s.end == StretchEnd::Spent);
      const std::string what = w.name + " to " + std::to_string(stop);
      EXPECT_EQ(s.end, reference.Halted ? StretchEnd::Halted : StretchEnd::ReachedAddress)
          << what;
      EXPECT_EQ(total, count) << what;
      const MachineState got = Stored(e);
      ExpectSameState(got, reference, what);
      if (reference.Halted) ExpectSameRecord(got, reference, what);
    }
  }
}

// Saves the state after `before` instructions and runs on until the end.
struct WatchedRun {
  StretchEnd end;
  uint64_t executed;  // after the save
  MachineState saved;
  MachineState last;
};
WatchedRun RunWatched(const MachineState& program, uint64_t before, std::mt19937& random,
                      uint64_t cap) {
  Engine e;
  LoadEngine(e, program, std::nullopt);
  uint64_t skipped = 0;
  while (skipped < before) {
    const Stretch s = RunStretch(e, before - skipped);
    skipped += s.executed;
    if (s.end != StretchEnd::Spent) return {s.end, 0, Stored(e), Stored(e)};
  }
  WatchedRun run{StretchEnd::Spent, 0, Stored(e), {}};
  EXPECT_TRUE(WatchHere(e));
  MachineState fromSaved;
  StoreSavedState(e, fromSaved);
  ExpectSameState(fromSaved, run.saved, "the saved state");
  Stretch s;
  do {
    s = RunStretch(e, RandomBudget(random));
    run.executed += s.executed;
  } while (s.end == StretchEnd::Spent && run.executed < cap);
  run.end = s.end;
  run.last = Stored(e);
  return run;
}

TEST(ThreadedEngine, ASavedStateThatComesBackEndsTheStretch) {
  std::mt19937 random(5);
  for (const Workload& w : EndlessWorkloads()) {
    for (uint64_t before : {1, 2, 3, 7, 100, 1000, 54321}) {
      const WatchedRun run = RunWatched(w.machine, before, random, 50'000'000);
      const std::string what = w.name + ", saved after " + std::to_string(before);
      ASSERT_EQ(run.end, StretchEnd::Repeated) << what;
      // The state is the saved one, reached by the reference in the same number of steps,
      // and not earlier than one round of the loop.
      ExpectSameState(run.last, run.saved, what);
      ExpectSameState(Reference(run.saved, run.executed), run.saved, what);
      EXPECT_GT(run.executed, 0u) << what;
      MachineState probe = run.saved;
      for (uint64_t i = 1; i < run.executed; ++i) {
        ExecuteInstruction(probe);
        if (probe.CP == run.saved.CP && probe.AC == run.saved.AC &&
            probe.Memory == run.saved.Memory) {
          ADD_FAILURE() << what << ": the state came back after " << i << ", not noticed";
          break;
        }
      }
    }
  }
}

TEST(ThreadedEngine, AStateThatNeverComesBackIsNeverReported) {
  std::mt19937 random(6);
  for (const Workload& w : HaltingWorkloads()) {
    for (uint64_t before : {1, 5, 2000, 20000}) {
      const WatchedRun run = RunWatched(w.machine, before, random, 50'000'000);
      EXPECT_EQ(run.end, StretchEnd::Halted) << w.name << ", saved after " << before;
    }
  }
}

// A long run on a thread with a small stack: a handler that called the next one instead of
// jumping to it would overflow it within a few thousand instructions.
struct LongRun {
  uint64_t executed = 0;
  StretchEnd end = StretchEnd::Spent;
};
void* RunLong(void* arg) {
  auto* run = static_cast<LongRun*>(arg);
  // Every operation but HALT, a taken and a not taken BZ, ST into code, the wrap.
  MachineState m;
  for (uint16_t a = 0; a < kMemoryWords; ++a) {
    m.Memory[a] = MakeInstruction(static_cast<uint8_t>(a % 3 == 0 ? kADD : kDEC), 500);
  }
  m.Memory[10] = MakeInstruction(kBZ, 12);
  m.Memory[11] = MakeInstruction(kCLR, 0);
  m.Memory[12] = MakeInstruction(kBZ, 14);
  m.Memory[13] = MakeInstruction(kHALT, 0);
  m.Memory[14] = MakeInstruction(kLD, 20);
  m.Memory[15] = MakeInstruction(kST, 20);
  m.Memory[16] = MakeInstruction(kBR, 17);
  m.Memory[500] = MakeInstruction(kCLR, 7);  // data, and harmless as an instruction
  ResetRegisters(m);
  Engine e;
  LoadEngine(e, m, std::nullopt);
  const uint64_t total = EngineJumpsBetweenHandlers() ? 1'000'000'000 : 20'000'000;
  while (run->executed < total && run->end == StretchEnd::Spent) {
    const Stretch s = RunStretch(e, total - run->executed);
    run->executed += s.executed;
    run->end = s.end;
  }
  return nullptr;
}

TEST(ThreadedEngine, ALongRunKeepsTheStackFlat) {
#if TARKINO_TAIL_CALLS && !TARKINO_CELL_LOOP
  // The threaded form of an optimised build without sanitizers jumps; otherwise the handlers
  // return to a loop (or the cells run in one loop).
  EXPECT_TRUE(EngineJumpsBetweenHandlers());
#endif
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
  LongRun run;
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attributes, RunLong, &run), 0);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  pthread_attr_destroy(&attributes);
  EXPECT_EQ(run.end, StretchEnd::Spent);
  EXPECT_GE(run.executed, EngineJumpsBetweenHandlers() ? 1'000'000'000u : 20'000'000u);
}

}  // namespace
