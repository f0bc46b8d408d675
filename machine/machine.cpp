// Execution of one TARKINO instruction: the reference that every faster run must equal.
#include "machine/machine.h"

namespace machine {
namespace {
MachineState gMachine;
}

MachineState& Machine() { return gMachine; }

void ResetMachine(MachineState& m) { m = MachineState{}; }

void ResetRegisters(MachineState& m) {
  m.AC = 0;
  m.Z = true;
  m.Halted = false;
}

void ExecuteInstruction(MachineState& m) {
  const uint16_t w = m.Memory[m.CP];
  const uint16_t a = AddressOf(w);
  m.OpCode = OpCodeOf(w);
  m.AddressField = a;
  m.ACBefore = m.AC;
  m.RI = w;
  m.CPBefore = m.CP;
  // Results are formed in 16 bits and cut to 12 below, for every operation.
  uint16_t ac = m.AC;
  switch (m.OpCode) {
    case kST:  // M[a] := AC
      m.Memory[a] = ac;
      m.CP = NextAddress(m.CP);
      break;
    case kLD:  // AC := M[a]
      ac = m.Memory[a];
      m.CP = NextAddress(m.CP);
      break;
    case kADD:  // AC := AC + M[a]
      ac = static_cast<uint16_t>(ac + m.Memory[a]);
      m.CP = NextAddress(m.CP);
      break;
    case kBR:  // CP := a
      m.CP = a;
      break;
    case kBZ:  // if Z then CP := a else CP := CP + 1; Z as the previous instruction left it
      m.CP = m.Z ? a : NextAddress(m.CP);
      break;
    case kCLR:  // AC := 0
      ac = 0;
      m.CP = NextAddress(m.CP);
      break;
    case kDEC:  // AC := AC - 1
      ac = static_cast<uint16_t>(ac - 1);
      m.CP = NextAddress(m.CP);
      break;
    case kHALT:  // Halted := true; CP := 0
    default:
      m.Halted = true;
      m.CP = 0;
      break;
  }
  m.AC = ac & kWordMask;
  m.Z = m.AC == 0;
}

}  // namespace machine
