// The three programs that the run benchmarks measure and the exactness tests hold to single
// instructions: a nested countdown, a multiplication by repeated addition, and an array sum
// whose ADD is moved on by ST every round.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "machine/machine.h"

namespace bench {

using namespace machine;

inline MachineState Program(std::initializer_list<std::pair<uint16_t, uint16_t>> cells) {
  MachineState m;
  for (auto [a, w] : cells) m.Memory[a] = w;
  ResetRegisters(m);
  return m;
}

// The inner loop LD, DEC, ST, BZ, BR counts 4095 down to 0, `rounds` times over: about
// 20,500 instructions a round.
inline MachineState Countdown(uint16_t rounds = 64) {
  return Program({
      {0, MakeInstruction(kLD, 100)},   // inner: AC := N
      {1, MakeInstruction(kDEC, 0)},    //        AC := AC - 1
      {2, MakeInstruction(kST, 100)},   //        N := AC
      {3, MakeInstruction(kBZ, 5)},     //        N = 0: leave
      {4, MakeInstruction(kBR, 0)},     //        again
      {5, MakeInstruction(kLD, 102)},   // N := 4095
      {6, MakeInstruction(kST, 100)},   //
      {7, MakeInstruction(kLD, 101)},   // outer count down
      {8, MakeInstruction(kDEC, 0)},    //
      {9, MakeInstruction(kST, 101)},   //
      {10, MakeInstruction(kBZ, 12)},   //
      {11, MakeInstruction(kBR, 0)},    //
      {12, MakeInstruction(kHALT, 0)},  //
      {100, 4095}, {101, rounds}, {102, 4095},
  });
}

// P := X * Y by adding X to P, Y times.
inline MachineState Multiplication() {
  return Program({
      {0, MakeInstruction(kLD, 100)},   // P
      {1, MakeInstruction(kADD, 101)},  // + X
      {2, MakeInstruction(kST, 100)},
      {3, MakeInstruction(kLD, 102)},   // Y - 1
      {4, MakeInstruction(kDEC, 0)},
      {5, MakeInstruction(kST, 102)},
      {6, MakeInstruction(kBZ, 8)},
      {7, MakeInstruction(kBR, 0)},
      {8, MakeInstruction(kHALT, 0)},
      {100, 0}, {101, 37}, {102, 4095},
  });
}

// The sum of 400 words from address 100, the address of the ADD moved on by ST each round.
inline MachineState ArraySum() {
  MachineState m = Program({
      {0, MakeInstruction(kLD, 20)},    // S
      {1, MakeInstruction(kADD, 100)},  // + the next word: this address field moves on
      {2, MakeInstruction(kST, 20)},
      {3, MakeInstruction(kLD, 1)},     // the ADD word itself
      {4, MakeInstruction(kADD, 21)},   // + 1
      {5, MakeInstruction(kST, 1)},
      {6, MakeInstruction(kLD, 22)},    // K - 1
      {7, MakeInstruction(kDEC, 0)},
      {8, MakeInstruction(kST, 22)},
      {9, MakeInstruction(kBZ, 11)},
      {10, MakeInstruction(kBR, 0)},
      {11, MakeInstruction(kHALT, 0)},
      {20, 0}, {21, 1}, {22, 400},
  });
  for (uint16_t i = 0; i < 400; ++i) m.Memory[100 + i] = static_cast<uint16_t>(i * 7 % 4096);
  return m;
}

}  // namespace bench
