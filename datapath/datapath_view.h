// The data path view: the cycle-by-cycle replay of the instruction just executed.
#pragma once

#include <cstdint>

#include "machine/machine.h"

namespace datapath {

// Replays the last executed instruction of `m`, phase by phase, on Enter.
void RunDataPathView(const machine::MachineState& m, uint8_t opCode);

}  // namespace datapath
