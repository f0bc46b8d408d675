// Execution of one TARKINO instruction: the reference that every faster run must equal.
#include "machine/machine.h"

namespace machine {
namespace {

// One operation, known when compiled, so that each case of the step below folds to the few
// operations its effect needs.
template <uint8_t kOp>
void Apply(MachineState& m, uint16_t a) {
  if constexpr (kOp == kST) m.Memory[a] = StoredWord(m.AC);
  m.AC = static_cast<uint16_t>(AcAfter(kOp, m.AC, m.Memory[a]));
  if constexpr (kOp == kHALT) {
    m.Halted = true;
    m.CP = kCPAfterHalt;
  } else {
    m.CP = BranchTaken(kOp, m.Z) ? a : NextAddress(m.CP);
  }
}

}  // namespace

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
  switch (m.OpCode) {
#define TARKINO_APPLY(name, code, kind) \
  case k##name: Apply<k##name>(m, a); break;
    TARKINO_OPERATIONS(TARKINO_APPLY)
#undef TARKINO_APPLY
  }
  m.Z = m.AC == 0;
}

}  // namespace machine
