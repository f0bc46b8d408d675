// Programs that the fast run and the threaded engine must get exactly right, and the
// reference they are held to: single instructions through ExecuteInstruction.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "bench/workloads.h"
#include "machine/machine.h"

namespace workloads {

using namespace machine;

using bench::Program;

inline uint16_t WithHighBits(uint16_t high, uint16_t word) {
  return static_cast<uint16_t>(high << 12 | word);
}

struct Workload {
  std::string name;
  MachineState machine;
};

// Counts N down to 0 with LD, DEC, ST, BZ, BR.
inline MachineState Countdown(uint16_t n) {
  return Program({
      {0, MakeInstruction(kLD, 100)},
      {1, MakeInstruction(kDEC, 0)},
      {2, MakeInstruction(kST, 100)},
      {3, MakeInstruction(kBZ, 5)},
      {4, MakeInstruction(kBR, 0)},
      {5, MakeInstruction(kHALT, 0)},
      {100, n},
  });
}

// Programs that halt, each with something a fast run must get right: the benchmarks' own
// (the countdown with fewer outer rounds), then one for each hard case.
inline std::vector<Workload> HaltingWorkloads() {
  std::vector<Workload> w;
  w.push_back({"benchmark countdown, 8 rounds", bench::Countdown(8)});
  w.push_back({"benchmark multiplication", bench::Multiplication()});
  w.push_back({"benchmark array sum", bench::ArraySum()});
  w.push_back({"countdown", Countdown(3000)});
  w.push_back({"multiplication", Program({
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
    w.push_back({"self-modifying array sum", m});
  }
  {
    // Four rounds through all of memory and round the wrap, one BR per round over the HALT.
    // The cells that hold data are executed too, so they hold harmless words. The word at
    // 511 is an LD, so the step from 511 to 0 changes AC.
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
    m.Memory[511] = MakeInstruction(kLD, 301);
    ResetRegisters(m);
    w.push_back({"rounds of the wrap", m});
  }
  // Every round puts ST 511 into the last cell and branches to it; it stores AC over itself
  // and the step to cell 0 follows, so the last instruction before the wrap is no longer in
  // its cell.
  w.push_back({"ST into the last cell over itself", Program({
                                                        {0, MakeInstruction(kLD, 300)},
                                                        {1, MakeInstruction(kDEC, 0)},
                                                        {2, MakeInstruction(kST, 300)},
                                                        {3, MakeInstruction(kBZ, 9)},
                                                        {4, MakeInstruction(kLD, 302)},
                                                        {5, MakeInstruction(kST, 511)},
                                                        {6, MakeInstruction(kLD, 301)},
                                                        {7, MakeInstruction(kBR, 511)},
                                                        {9, MakeInstruction(kHALT, 0)},
                                                        {300, 200},
                                                        {301, MakeInstruction(kDEC, 0)},
                                                        {302, MakeInstruction(kST, 511)},
                                                        {511, MakeInstruction(kCLR, 0)},
                                                    })});
  // Every round writes the instruction that comes next: ST into the very next cell.
  w.push_back({"ST into the next cell", Program({
                                            {0, MakeInstruction(kLD, 30)},
                                            {1, MakeInstruction(kDEC, 0)},
                                            {2, MakeInstruction(kST, 30)},
                                            {3, MakeInstruction(kBZ, 9)},
                                            {4, MakeInstruction(kLD, 31)},  // CLR or DEC
                                            {5, MakeInstruction(kST, 6)},
                                            {6, MakeInstruction(kHALT, 0)},  // never run as HALT
                                            {7, MakeInstruction(kBR, 0)},
                                            {9, MakeInstruction(kHALT, 0)},
                                            {30, 700},
                                            {31, MakeInstruction(kDEC, 0)},
                                        })});
  {
    // Instructions and data with bits 15..12 set; LD of such a word keeps its low 12 bits,
    // ADD adds the whole word and cuts the sum.
    MachineState m = Program({
        {0, WithHighBits(0xF, MakeInstruction(kLD, 40))},
        {1, WithHighBits(0x3, MakeInstruction(kADD, 41))},
        {2, WithHighBits(0x8, MakeInstruction(kST, 40))},
        {3, WithHighBits(0x1, MakeInstruction(kBZ, 5))},
        {4, WithHighBits(0xA, MakeInstruction(kBR, 0))},
        {5, WithHighBits(0x7, MakeInstruction(kHALT, 0))},
        {40, 0xA123},
        {41, 0x5FFF},  // - 1, and high bits
    });
    w.push_back({"bits 15..12 set", m});
  }
  return w;
}

// Programs that never halt: each comes back to a state it has been in.
inline std::vector<Workload> EndlessWorkloads() {
  std::vector<Workload> w;
  w.push_back({"jump to itself", Program({{0, MakeInstruction(kBR, 0)}})});
  w.push_back({"writes memory but comes back to the same values",
               Program({
                   {0, MakeInstruction(kLD, 100)},
                   {1, MakeInstruction(kADD, 101)},
                   {2, MakeInstruction(kST, 100)},  // 5 -> 6
                   {3, MakeInstruction(kDEC, 0)},
                   {4, MakeInstruction(kST, 100)},  // 6 -> 5
                   {5, MakeInstruction(kBR, 0)},
                   {100, 5}, {101, 1},
               })});
  w.push_back({"counter that wraps after 4096 rounds", Program({
                                                           {0, MakeInstruction(kLD, 100)},
                                                           {1, MakeInstruction(kADD, 101)},
                                                           {2, MakeInstruction(kST, 100)},
                                                           {3, MakeInstruction(kCLR, 0)},
                                                           {4, MakeInstruction(kBR, 0)},
                                                           {101, 1},
                                                       })});
  {
    MachineState m;
    for (uint16_t a = 0; a < kMemoryWords; ++a) m.Memory[a] = MakeInstruction(kCLR, 0);
    ResetRegisters(m);
    w.push_back({"round and round the wrap without a branch", m});
  }
  // The loop's first instruction, where every round comes back, is rewritten by ST every
  // round, CLR and DEC in turn, and what it did is stored: a period of a few rounds, with
  // ST into a cell that is a branch target and executed.
  w.push_back({"rewrites its first instruction in turn", Program({
                                                             {0, MakeInstruction(kCLR, 0)},
                                                             {1, MakeInstruction(kST, 23)},
                                                             {2, MakeInstruction(kLD, 20)},
                                                             {3, MakeInstruction(kST, 0)},
                                                             {4, MakeInstruction(kST, 22)},
                                                             {5, MakeInstruction(kLD, 21)},
                                                             {6, MakeInstruction(kST, 20)},
                                                             {7, MakeInstruction(kLD, 22)},
                                                             {8, MakeInstruction(kST, 21)},
                                                             {9, MakeInstruction(kBR, 0)},
                                                             {20, MakeInstruction(kDEC, 0)},
                                                             {21, MakeInstruction(kCLR, 0)},
                                                         })});
  return w;
}

// The reference: `count` single instructions, fewer if a HALT comes first.
inline MachineState Reference(MachineState m, uint64_t count) {
  for (uint64_t i = 0; i < count && !m.Halted; ++i) ExecuteInstruction(m);
  return m;
}

inline void ExpectSameState(const MachineState& got, const MachineState& want,
                            const std::string& what) {
  EXPECT_EQ(got.CP, want.CP) << what;
  EXPECT_EQ(got.AC, want.AC) << what;
  EXPECT_EQ(got.Z, want.Z) << what;
  EXPECT_EQ(got.Halted, want.Halted) << what;
  EXPECT_TRUE(got.Memory == want.Memory) << what << ": memory differs";
}

inline void ExpectSameRecord(const MachineState& got, const MachineState& want,
                             const std::string& what) {
  EXPECT_EQ(got.OpCode, want.OpCode) << what;
  EXPECT_EQ(got.AddressField, want.AddressField) << what;
  EXPECT_EQ(got.RI, want.RI) << what;
  EXPECT_EQ(got.CPBefore, want.CPBefore) << what;
  EXPECT_EQ(got.ACBefore, want.ACBefore) << what;
  EXPECT_EQ(got.BranchTaken, want.BranchTaken) << what;
}

inline void ExpectSameMachine(const MachineState& got, const MachineState& want,
                              const std::string& what) {
  ExpectSameState(got, want, what);
  ExpectSameRecord(got, want, what);
}

}  // namespace workloads
