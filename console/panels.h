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

struct PanelState {
  std::array<ExecutionRow, kExecutionRows> executionRows;
  uint16_t PanelTop = 0;    // first address of the MEMORIA panel, 0..498
  uint8_t SelectedRow = 8;  // row of the MEMORIA cursor, 8..21
  // "[nnn]" of each MEMORIA row, so that the cursor moves without rebuilding the rows.
  std::array<std::string, kMemoryRows> memoryAddressTexts;
};
PanelState& Panels();
void ResetPanels();

// The address under the MEMORIA cursor.
uint16_t SelectedAddress();

// Rebuilds and draws the 15 EJECUCION rows of `m` from `start` (wrapping from 511 to 0), with
// the source lines that the link map and listing of `program` give them; the first row's
// instruction is highlighted.
void DrawExecutionPanel(const machine::MachineState& m, const program::ProgramFilesState& program,
                        uint16_t start);
// Redraws the 14 MEMORIA rows of `m` from PanelTop, then selects `row`.
void DrawMemoryPanel(const machine::MachineState& m, int row);
// Moves the MEMORIA highlight to `row`.
void SelectMemoryRow(int row);
// CP and A of `m` on row 23, in decimal and octal.
void DrawRegisters(const machine::MachineState& m);
// The Down and Up arrows: move the cursor, and scroll when it is on the last (first) row.
void MemoryCursorDown(const machine::MachineState& m);
void MemoryCursorUp(const machine::MachineState& m);

}  // namespace console
