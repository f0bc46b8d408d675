// The TARKINO instruction set: word layout, field access and the one table of operations
// that execution, the text forms, the assembler and the data path view all read.
//
//   bit  11 10  9 | 8  7  6  5  4  3  2  1  0
//       operation |        address field
//
// Bits 15..12 of a memory cell play no part in execution.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace machine {

using Word12 = uint16_t;

constexpr int kMemoryWords = 512;
constexpr uint16_t kWordMask = 07777;     // 12 bits
constexpr uint16_t kOpCodeMask = 07000;   // bits 11..9
constexpr uint16_t kAddressMask = 0777;   // bits 8..0
constexpr int kOpCodeShift = 9;
constexpr uint8_t kLargestOpCode = kOpCodeMask >> kOpCodeShift;  // 7

enum class OperandKind : uint8_t { Address, None };

// X-macro: mnemonic, code, operand kind.
#define TARKINO_OPERATIONS(X) \
  X(ST, 0, Address)           \
  X(LD, 1, Address)           \
  X(ADD, 2, Address)          \
  X(BR, 3, Address)           \
  X(BZ, 4, Address)           \
  X(CLR, 5, None)             \
  X(DEC, 6, None)             \
  X(HALT, 7, None)

enum OpCode : uint8_t {
#define TARKINO_ENUM(name, code, kind) k##name = code,
  TARKINO_OPERATIONS(TARKINO_ENUM)
#undef TARKINO_ENUM
};

struct OperationInfo {
  std::string_view mnemonic;
  uint8_t code;
  OperandKind operand;
};

constexpr std::array<OperationInfo, 8> kOperations = {{
#define TARKINO_ROW(name, code, kind) {#name, code, OperandKind::kind},
    TARKINO_OPERATIONS(TARKINO_ROW)
#undef TARKINO_ROW
}};

constexpr uint8_t OpCodeOf(uint16_t cell) {
  return static_cast<uint8_t>((cell & kOpCodeMask) >> kOpCodeShift);
}
constexpr uint16_t AddressOf(uint16_t cell) { return cell & kAddressMask; }
constexpr Word12 MakeInstruction(uint8_t opCode, uint16_t address) {
  return static_cast<Word12>((opCode << kOpCodeShift) | (address & kAddressMask));
}
constexpr uint16_t NextAddress(uint16_t cp) { return (cp + 1) & kAddressMask; }

// The effect of each operation on AC and memory, and whether a branch is taken. Perform below
// is made of these. `cell` is M[a] with all its bits; every result is cut to the 12 bits of
// a word.
//
//   ST   M[a] := AC              LD   AC := M[a]
//   ADD  AC := AC + M[a]         BR   CP := a
//   BZ   if Z then CP := a       CLR  AC := 0
//   DEC  AC := AC - 1            HALT stop; CP := 0
// Every other operation goes on at CP + 1, and Z := (AC = 0) after each.
constexpr uint32_t AcAfter(uint8_t opCode, uint32_t ac, uint32_t cell) {
  switch (opCode) {
    case kLD: return cell & kWordMask;
    case kADD: return (ac + cell) & kWordMask;  // modulo 4096
    case kCLR: return 0;
    case kDEC: return (ac - 1) & kWordMask;     // 0 gives 4095
    default: return ac & kWordMask;             // ST, BR, BZ and HALT leave AC
  }
}
// The word ST writes into M[a].
constexpr Word12 StoredWord(uint32_t ac) { return static_cast<Word12>(ac); }
// Whether the operation goes on at its address field instead of CP + 1 (Z as the previous
// instruction left it).
constexpr bool BranchTaken(uint8_t opCode, bool z) { return opCode == kBR || (opCode == kBZ && z); }
// Where HALT leaves CP.
constexpr uint16_t kCPAfterHalt = 0;

// One instruction of operation kOp, fetched as `word` from `cp`, with AC in `ac` and Z in
// `z`: the one body that every form of execution expands (the reference step, the threaded
// engine's handlers and its loop over the cells). The form supplies the machine through
// `core`, whose members keep its state wherever the form keeps it (a MachineState, the
// registers of a handler, the locals of a loop):
//   core.Read(a)                  M[a] with all its bits
//   core.Write(a, w, next, ac)    M[a] := w, then on at `next` with `ac`
//   core.Next(next, ac)           on at `next`, CP + 1 modulo 512, with `ac`
//   core.Branch(a, ac)            a taken branch: on at `a` with `ac`
//   core.Halt(cp, ac)             stopped, with CP := `cp`
// and Perform gives back what they give. AC goes on uncut where the operation leaves it
// (ST, BR, BZ, HALT): a form whose AC may be wider than a word cuts it after the step.
template <uint8_t kOp, class Core>
[[gnu::always_inline]] inline auto Perform(Core& core, uint32_t cp, uint32_t word, uint32_t ac,
                                           bool z) {
  const uint32_t a = AddressOf(static_cast<uint16_t>(word));
  const uint32_t next = NextAddress(static_cast<uint16_t>(cp));
  if constexpr (kOp == kST) {
    return core.Write(a, StoredWord(ac), next, ac);
  } else if constexpr (kOp == kLD || kOp == kADD) {
    return core.Next(next, AcAfter(kOp, ac, core.Read(a)));
  } else if constexpr (kOp == kBR || kOp == kBZ) {
    if (BranchTaken(kOp, z)) return core.Branch(a, ac);
    return core.Next(next, ac);
  } else if constexpr (kOp == kCLR || kOp == kDEC) {  // they take no operand from memory
    return core.Next(next, AcAfter(kOp, ac, 0));
  } else {
    static_assert(kOp == kHALT);
    return core.Halt(kCPAfterHalt, ac);
  }
}

}  // namespace machine
