// Execution of single instructions: results, flags, CP wrap and the record of the last one.
#include <gtest/gtest.h>

#include "machine/machine.h"

namespace {

using machine::MachineState;
using machine::MakeInstruction;

// Sets the cells first and then the registers, which leaves memory alone: AC is 0, Z true and the
// machine not halted. When an address is given twice, the later word stays.
MachineState WithProgram(std::initializer_list<std::pair<uint16_t, uint16_t>> cells) {
  MachineState m;
  for (auto [a, w] : cells) m.Memory[a] = w;
  machine::ResetRegisters(m);
  return m;
}

// The machine before, one instruction with its operand cell, and the machine wanted after. The
// last field has a default, so cases without a taken branch can leave it out.
struct Case {
  const char* name;
  uint16_t cp, ac;
  bool z;
  uint16_t instruction;
  uint16_t operandAddress, operand;
  uint16_t wantCp, wantAc;
  bool wantZ, wantHalted;
  bool wantTaken = false;  // the record: a BR, or a BZ that found Z true
};

// Only the TEST_P uses this class. The plain tests of the same suite name below derive from
// testing::Test directly.
class Execute : public ::testing::TestWithParam<Case> {};

TEST_P(Execute, GivesRegistersAndFlags) {
  const Case& c = GetParam();
  MachineState m = WithProgram({{c.cp, c.instruction}});
  // The instruction keeps its cell when a case names the same address for both; the operand would
  // otherwise overwrite what is to be executed.
  if (c.operandAddress != c.cp) m.Memory[c.operandAddress] = c.operand;
  // Set after WithProgram, whose reset would clear them. Z is set apart from AC, so a case can
  // start with a Z that does not fit the AC.
  m.AC = c.ac;
  m.Z = c.z;
  m.CP = c.cp;
  machine::ExecuteInstruction(m);
  EXPECT_EQ(m.CP, c.wantCp);
  EXPECT_EQ(m.AC, c.wantAc);
  EXPECT_EQ(m.Z, c.wantZ);
  EXPECT_EQ(m.Halted, c.wantHalted);
  // The record keeps the values from before the instruction: after a HALT at 30, CP is 0 but
  // CPBefore is 30.
  EXPECT_EQ(m.CPBefore, c.cp);
  EXPECT_EQ(m.ACBefore, c.ac);
  // RI holds the whole word as fetched, including bits 15 to 12, which play no part in execution.
  EXPECT_EQ(m.RI, c.instruction);
  EXPECT_EQ(m.BranchTaken, c.wantTaken);
}

using machine::kADD, machine::kLD, machine::kST, machine::kBR, machine::kBZ, machine::kCLR,
    machine::kDEC, machine::kHALT;

// Results are cut to 12 bits and addresses to 9: 4095 + 1 gives 0, 0 - 1 gives 4095, and the
// address after 511 is 0. ADD takes the whole cell before the cut: 1 + 0x1FFF = 0x2000, whose low
// 12 bits are 0. Z is worked out again from AC after each instruction, HALT and branches included.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, Execute,
    ::testing::Values(
        Case{"AddWrapsToZero", 10, 4095, false, MakeInstruction(kADD, 20), 20, 1, 11, 0, true, false},
        Case{"DecOfZeroIsAllOnes", 10, 0, true, MakeInstruction(kDEC, 0), 0, 0, 11, 4095, false, false},
        Case{"LastAddressWrapsToZero", 511, 5, false, MakeInstruction(kCLR, 0), 0, 0, 0, 0, true, false},
        Case{"BzNotTakenWhenZFalse", 7, 3, false, MakeInstruction(kBZ, 100), 100, 0, 8, 3, false, false},
        Case{"BzTakenWhenZTrue", 7, 0, true, MakeInstruction(kBZ, 100), 100, 0, 100, 0, true, false, true},
        // BZ tests the Z left behind, not the AC: a stale Z after AC was set by hand.
        Case{"BzUsesStaleZ", 7, 9, true, MakeInstruction(kBZ, 100), 100, 0, 100, 9, false, false, true},
        // AC set to 0 by hand, Z still false: not taken, though Z is true after it.
        Case{"BzUsesStaleZFalse", 7, 0, false, MakeInstruction(kBZ, 100), 100, 0, 8, 0, true, false, false},
        // At the last cell a BZ to 0 ends at CP 0 either way; only the record tells.
        Case{"BzToZeroFromLastCellTaken", 511, 0, true, MakeInstruction(kBZ, 0), 0, 0, 0, 0, true, false, true},
        Case{"BzToZeroFromLastCellNotTaken", 511, 3, false, MakeInstruction(kBZ, 0), 0, 0, 0, 3, false, false, false},
        Case{"HaltSetsCpZeroKeepsAc", 30, 12, true, MakeInstruction(kHALT, 0), 0, 0, 0, 12, false, true},
        Case{"BrRecomputesZ", 3, 0, false, MakeInstruction(kBR, 77), 77, 0, 77, 0, true, false, true},
        Case{"StRecomputesZ", 3, 5, true, MakeInstruction(kST, 40), 40, 0, 4, 5, false, false},
        Case{"LdKeepsLow12Bits", 0, 0, true, MakeInstruction(kLD, 50), 50, 0xF123, 1, 0x123, false, false},
        Case{"HighBitsOfCellIgnored", 0, 0, true, static_cast<uint16_t>(0xF000 | MakeInstruction(kCLR, 5)), 5, 0, 1, 0, true, false},
        Case{"AddWholeCellThenCut", 0, 1, false, MakeInstruction(kADD, 9), 9, 0x1FFF, 1, 0, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Execute, StIntoNextInstructionChangesWhatIsFetched) {
  MachineState m = WithProgram({{0, MakeInstruction(kLD, 10)},
                                {1, MakeInstruction(kST, 2)},
                                {2, MakeInstruction(kCLR, 0)},
                                {10, MakeInstruction(kHALT, 0)}});
  machine::ExecuteInstruction(m);
  machine::ExecuteInstruction(m);
  // The LD has brought the HALT word from cell 10 and the ST has put it over the CLR. The third
  // instruction must be fetched from memory as it is now: the old CLR would not have halted the
  // machine.
  EXPECT_EQ(m.Memory[2], MakeInstruction(kHALT, 0));
  machine::ExecuteInstruction(m);
  EXPECT_TRUE(m.Halted);
  EXPECT_EQ(m.OpCode, kHALT);
  EXPECT_EQ(m.CPBefore, 2);
}

TEST(Execute, RecordsFieldsOfTheLastInstruction) {
  MachineState m = WithProgram({{5, static_cast<uint16_t>(0xA000 | MakeInstruction(kLD, 300))}});
  m.CP = 5;
  m.AC = 77;
  machine::ExecuteInstruction(m);
  EXPECT_EQ(m.OpCode, kLD);
  EXPECT_EQ(m.AddressField, 300);
  // The top bits 0xA000 stay in RI, while the operation and the address above come from the low 12
  // bits alone.
  EXPECT_EQ(m.RI, 0xA000 | MakeInstruction(kLD, 300));
  EXPECT_EQ(m.ACBefore, 77);
}

TEST(ResetRegisters, ClearsAcAndHaltKeepsCpAndMemory) {
  MachineState m;
  // The starting values all differ from what a cleared machine holds, so each check below can tell
  // a field that was reset from one that was kept.
  m.CP = 42;
  m.AC = 9;
  m.Z = false;
  m.Halted = true;
  m.Memory[3] = 123;
  machine::ResetRegisters(m);
  EXPECT_EQ(m.CP, 42);
  EXPECT_EQ(m.AC, 0);
  // Z is true because it has to agree with the AC of 0.
  EXPECT_TRUE(m.Z);
  EXPECT_FALSE(m.Halted);
  EXPECT_EQ(m.Memory[3], 123);
}

}  // namespace
