// The simulator's changing screen areas: the EJECUCION panel of 15 words from CP with their
// source lines, the scrollable MEMORIA panel with its cursor, and the register line.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "machine/machine.h"
#include "program/program_files.h"

namespace console {

constexpr int kExecutionFirstRow = 7;
constexpr int kExecutionRows = 15;  // rows 7..21
constexpr int kMemoryFirstRow = 8;
constexpr int kMemoryLastRow = 21;
constexpr int kMemoryRows = kMemoryLastRow - kMemoryFirstRow + 1;  // 14
constexpr uint16_t kLastPanelTop = machine::kMemoryWords - kMemoryRows;  // 498
constexpr size_t kSourceTextLength = 39;

struct ExecutionRow {
  uint16_t Address = 0;
  std::string addressText;      // 3 characters
  std::string contentText;      // 4 octal digits
  std::string instructionText;  // 8 characters
  std::string sourceText;       // 39 characters, code page 437
};

// What the last command changed: drawn in kChangedColour until the next command.
struct Changes {
  std::array<bool, machine::kMemoryWords> cells{};
  bool cp = false;
  bool ac = false;
  bool operator==(const Changes&) const = default;
};
constexpr uint8_t kChangedColour = 14;  // yellow on black
// What differs between two machines.
Changes ChangesBetween(const machine::MachineState& before, const machine::MachineState& after);
bool AnyChange(const Changes& c);

// What the panels show besides the machine: where each starts, the MEMORIA cursor and the
// changes of the last command. Keys change it; drawing only reads it.
struct PanelState {
  uint16_t ExecutionTop = 0;  // first address of the EJECUCION panel
  uint16_t PanelTop = 0;      // first address of the MEMORIA panel, 0..498
  uint8_t SelectedRow = 8;    // row of the MEMORIA cursor, 8..21
  Changes changes;
};

// The address under the MEMORIA cursor.
uint16_t SelectedAddress(const PanelState& p);
// "[nnn]" of an address, as the MEMORIA rows show it.
std::string MemoryAddressText(uint16_t address);

// The 15 EJECUCION rows of `m` from `start` (wrapping from 511 to 0), with the source lines
// that the link map and listing of `program` give them.
std::array<ExecutionRow, kExecutionRows> ExecutionRows(const machine::MachineState& m,
                                                       const program::ProgramFilesState& program,
                                                       uint16_t start);
// Whether the EJECUCION panel from `start` shows `address`.
bool ExecutionPanelShows(uint16_t start, uint16_t address);
// Draws the EJECUCION rows of `m` from `start`; the first row's instruction is highlighted.
void DrawExecutionPanel(const machine::MachineState& m, const program::ProgramFilesState& program,
                        uint16_t start);
// The same, the contents of the changed cells in kChangedColour.
void DrawExecutionPanel(const machine::MachineState& m, const program::ProgramFilesState& program,
                        uint16_t start, const Changes& changes);
// Draws the 14 MEMORIA rows of `m` from PanelTop, the one of the cursor bright.
void DrawMemoryPanel(const machine::MachineState& m, const PanelState& p);
// CP and A of `m` on row 23, in decimal and octal.
void DrawRegisters(const machine::MachineState& m);
// The register line of the simulator: CP and A, each in kChangedColour when it changed, and
// the count of instructions executed since the load.
void DrawRegisters(const machine::MachineState& m, const Changes& changes, uint64_t executed);
inline constexpr const char* kExecutedCountLabel = "Instrucciones :";
constexpr int kExecutedCountColumn = 50;
// The Down and Up arrows: move the cursor by one address; on the last (first) row, scroll.
void MemoryCursorDown(PanelState& p);
void MemoryCursorUp(PanelState& p);

}  // namespace console
