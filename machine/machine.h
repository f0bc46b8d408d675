// The simulated TARKINO machine: memory, registers, flags and the execution of one instruction.
#pragma once

#include <array>
#include <cstdint>

#include "machine/instruction_set.h"

namespace machine {

struct MachineState {
  std::array<Word12, kMemoryWords> Memory{};
  uint16_t CP = 0;  // 0..511
  Word12 AC = 0;    // 0..4095
  bool Z = true;
  bool Halted = false;
  // The last executed instruction.
  uint8_t OpCode = 0;
  uint16_t AddressField = 0;
  uint16_t RI = 0;  // the cell as fetched, all 16 bits
  uint16_t CPBefore = 0;
  uint16_t ACBefore = 0;
  bool BranchTaken = false;  // a BR, or a BZ that found Z true
};

// Clears memory and every register: the machine of a program not yet loaded.
void ResetMachine(MachineState& m);

// AC := 0, Z := true, Halted := false; CP and memory stay.
void ResetRegisters(MachineState& m);
// Executes the instruction at CP.
void ExecuteInstruction(MachineState& m);

}  // namespace machine
