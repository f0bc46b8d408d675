// The data path view: the cycle-by-cycle replay of the instruction just executed.
#pragma once

#include <cstdint>

namespace datapath {

// Replays the last executed instruction of the machine, phase by phase, on Enter.
void RunDataPathView(uint8_t opCode);

}  // namespace datapath
