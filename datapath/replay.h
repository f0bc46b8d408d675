// The micro-cycle replay of one instruction: its phases, each with the control signals and
// buses drawn active and the values in the register boxes, built from the machine's record
// of the instruction just executed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "datapath/drawing.h"
#include "machine/machine.h"

namespace datapath {

// The phase texts, as the status line shows them after "ESTADO : ".
inline constexpr std::string_view kBeforeExecution = "Antes ejecución.";
inline constexpr std::string_view kEndCycleIo = "Fin ciclo Io";  // letter o
inline constexpr std::string_view kEndCycleI1 = "Fin ciclo I1";  // digit one
inline constexpr std::string_view kEndCycleOo = "Fin ciclo Oo";
inline constexpr std::string_view kEndCycleO1 = "Fin ciclo O1";

struct ReplayPhase {
  std::string_view estado;  // UTF-8
  bool showInstruccion = false;
  std::vector<DataPathElement> active;                           // in drawing order
  std::array<std::optional<uint16_t>, kValueBoxCount> values{};  // by ValueBox; none leaves it empty
};

// The phases of the instruction that `m` last executed, whose operation is `opCode`;
// none for a code above 7.
std::vector<ReplayPhase> ReplayPhases(const machine::MachineState& m, uint8_t opCode);

// Draws one phase over the whole picture (DrawDataPath comes first): its active elements,
// then its values, then the status line.
void DrawPhase(platform::GraphicsSurface& g, const ReplayPhase& phase, uint8_t opCode);

// Writes the prompt and reads keys until Enter.
void WaitNextCycle();
// Writes the prompt and reads keys until Enter or Backspace, and gives which.
uint8_t WaitCycleKey();

}  // namespace datapath
