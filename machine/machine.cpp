// Execution of one TARKINO instruction: the reference that every faster run must equal.
#include "machine/machine.h"

namespace machine {
namespace {

// The machine as the reference step keeps it: in the MachineState itself.
struct ReferenceCore {
  MachineState& m;
  uint32_t Read(uint32_t a) const { return m.Memory[a]; }
  void Write(uint32_t a, Word12 w, uint32_t next, uint32_t ac) {
    m.Memory[a] = w;
    Next(next, ac);
  }
  void Next(uint32_t next, uint32_t ac) { GoOn(next, ac, false); }
  void Branch(uint32_t a, uint32_t ac) { GoOn(a, ac, true); }
  void Halt(uint32_t cp, uint32_t ac) {
    GoOn(cp, ac, false);
    m.Halted = true;
  }
  void GoOn(uint32_t cp, uint32_t ac, bool taken) {
    m.CP = static_cast<uint16_t>(cp);
    m.AC = static_cast<uint16_t>(ac);
    m.BranchTaken = taken;
  }
};

}  // namespace

void ResetMachine(MachineState& m) { m = MachineState{}; }

void ResetRegisters(MachineState& m) {
  m.AC = 0;
  m.Z = true;
  m.Halted = false;
}

void ExecuteInstruction(MachineState& m) {
  const uint16_t w = m.Memory[m.CP];
  m.OpCode = OpCodeOf(w);
  m.AddressField = AddressOf(w);
  m.ACBefore = m.AC;
  m.RI = w;
  m.CPBefore = m.CP;
  ReferenceCore core{m};
  switch (m.OpCode) {
#define TARKINO_PERFORM(name, code, kind) \
  case k##name: Perform<k##name>(core, m.CP, w, m.AC, m.Z); break;
    TARKINO_OPERATIONS(TARKINO_PERFORM)
#undef TARKINO_PERFORM
  }
  // AC as a word, whatever was put into it by hand, and Z from it, after every operation.
  m.AC &= kWordMask;
  m.Z = m.AC == 0;
}

}  // namespace machine
