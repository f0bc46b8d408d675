// Memory panels and register line, drawn from the machine, the link map and the listing.
#include "console/panels.h"

#include <algorithm>

#include "machine/machine.h"
#include "machine/word_text.h"
#include "platform/console.h"
#include "program/program_files.h"

namespace console {
namespace {

// Turns machine words, the link map and the listing into the execution rows, the memory rows and
// the register line. The drawing functions share this one state: it keeps the texts and addresses
// last shown, so that a selection can repaint a row without the machine and the menu can tell
// whether a changed word is on display. A memory draw has to come before the first selection,
// which reuses the address texts that the draw stores.
PanelState gPanels;

// Pads but never cuts: 37 in width 4 gives two spaces and 37, which also wipes a longer number
// drawn there before.
std::string RightAligned(uint16_t value, size_t width) {
  std::string s = std::to_string(value);
  if (s.size() < width) s.insert(0, width - s.size(), ' ');
  return s;
}

void WriteAt(int column, int row, const std::string& cp437) {
  platform::GotoXY(column, row);
  platform::Write(cp437);
}

void LightGreyOnBlack() {
  platform::TextColor(platform::kLightGrey);
  platform::TextBackground(platform::kBlack);
}

// The source text of each row, by a search through the link map that only moves forward: it
// fits a map in ascending address order, and a row whose record lies behind the search
// position (after the wrap from 511 to 0) shows no text.
void FillSourceTexts(const program::ProgramFilesState& program, std::array<ExecutionRow, kExecutionRows>& rows) {
  const auto& map = program.LinkMap;
  const auto& listing = program.SourceListing;
  size_t p = 0;
  for (ExecutionRow& row : rows) {
    // Starting from blanks clears the previous text on the screen when no source line is found.
    row.sourceText.assign(kSourceTextLength, ' ');
    for (size_t q = p; q < map.size(); ++q) {
      if (map[q].Address != row.Address || map[q].HoldsWord != 1) continue;
      p = q;
      // A line number beyond the listing (a map older than the source) shows no text.
      const size_t line = map[q].LineNo;
      // Line numbers count from 1; a 0 has to be refused before the subtraction below wraps round.
      if (line >= 1 && line <= listing.size()) {
        const std::string& text = listing[line - 1];
        // Takes out as many blanks as it puts in, so the row keeps its fixed length: a line of 5
        // characters replaces 5 blanks, and a longer line is cut.
        row.sourceText.replace(0, std::min(text.size(), kSourceTextLength), text, 0,
                               kSourceTextLength);
      }
      break;
    }
  }
}

}  // namespace

PanelState& Panels() { return gPanels; }
void ResetPanels() { gPanels = PanelState{}; }

// The first panel row stands for PanelTop itself. Nothing wraps here, so the result is a valid
// address only while PanelTop stays within kLastPanelTop.
uint16_t SelectedAddress() {
  return static_cast<uint16_t>(gPanels.PanelTop + gPanels.SelectedRow - kMemoryFirstRow);
}

void DrawExecutionPanel(const machine::MachineState& m, const program::ProgramFilesState& program,
                        uint16_t start) {
  for (int i = 0; i < kExecutionRows; ++i) {
    ExecutionRow& row = gPanels.executionRows[static_cast<size_t>(i)];
    // Wraps at the end of memory: a start of 510 shows 510, 511, 0, 1 and so on.
    row.Address = static_cast<uint16_t>((start + i) % machine::kMemoryWords);
    const uint16_t cell = m.Memory[row.Address];
    row.addressText = machine::DecimalText(row.Address, true);
    row.contentText = machine::OctalText(cell & machine::kWordMask);
    row.instructionText = machine::InstructionText(cell);
  }
  // Matches records by row address, so it has to follow the loop that sets them.
  FillSourceTexts(program, gPanels.executionRows);
  for (int i = 0; i < kExecutionRows; ++i) {
    const ExecutionRow& row = gPanels.executionRows[static_cast<size_t>(i)];
    const int r = kExecutionFirstRow + i;
    WriteAt(2, r, "[" + row.addressText + "]");
    WriteAt(8, r, row.contentText);
    WriteAt(13, r, row.instructionText);
    WriteAt(22, r, row.sourceText);
  }
  // The first row's instruction is written a second time in other colours to mark it; callers that
  // pass CP as the start thereby mark the next instruction to run.
  platform::TextColor(platform::kBlue);
  platform::TextBackground(platform::kLightGrey);
  WriteAt(13, kExecutionFirstRow, gPanels.executionRows[0].instructionText);
  LightGreyOnBlack();
}

void DrawMemoryPanel(const machine::MachineState& m, int row) {
  for (int r = kMemoryFirstRow; r <= kMemoryLastRow; ++r) {
    const uint16_t a = static_cast<uint16_t>(gPanels.PanelTop + r - kMemoryFirstRow);
    const uint16_t c = m.Memory[a % machine::kMemoryWords] & machine::kWordMask;
    std::string& addressText = gPanels.memoryAddressTexts[static_cast<size_t>(r - kMemoryFirstRow)];
    addressText = '[';
    addressText += machine::DecimalText(a, true);
    addressText += ']';
    WriteAt(63, r, addressText);
    WriteAt(70, r, RightAligned(c, 4));
    WriteAt(75, r, machine::OctalText(c));
  }
  // The loop has just written every address in the normal colours, the selected one included, so
  // the highlight comes last.
  SelectMemoryRow(row);
}

// Ignores a row outside the panel. The old row is repainted before the new one is brightened, so
// choosing the row already selected still leaves it bright; SelectedRow changes last because the
// repaint needs its old value.
void SelectMemoryRow(int row) {
  if (row < kMemoryFirstRow || row > kMemoryLastRow) return;
  WriteAt(63, gPanels.SelectedRow,
          gPanels.memoryAddressTexts[static_cast<size_t>(gPanels.SelectedRow - kMemoryFirstRow)]);
  platform::HighVideo();
  WriteAt(63, row, gPanels.memoryAddressTexts[static_cast<size_t>(row - kMemoryFirstRow)]);
  platform::NormalVideo();
  gPanels.SelectedRow = static_cast<uint8_t>(row);
}

void DrawRegisters(const machine::MachineState& m) {
  WriteAt(22, 23, RightAligned(m.CP, 4));
  WriteAt(27, 23, machine::OctalText(m.CP));
  WriteAt(38, 23, RightAligned(m.AC, 4));
  WriteAt(43, 23, machine::OctalText(m.AC));
}

void MemoryCursorDown(const machine::MachineState& m) {
  if (gPanels.SelectedRow <= kMemoryLastRow - 1) DrawMemoryPanel(m, gPanels.SelectedRow + 1);
  if (gPanels.SelectedRow == kMemoryLastRow && gPanels.PanelTop < kLastPanelTop) {
    // The draw derives its addresses from PanelTop, so this moves first. With the last row
    // selected and PanelTop at its limit, the key does nothing.
    ++gPanels.PanelTop;
    DrawMemoryPanel(m, gPanels.SelectedRow);
  }
}

void MemoryCursorUp(const machine::MachineState& m) {
  if (gPanels.SelectedRow > kMemoryFirstRow) DrawMemoryPanel(m, gPanels.SelectedRow - 1);
  // The test against 0 keeps PanelTop from stepping below the first address.
  if (gPanels.SelectedRow == kMemoryFirstRow && gPanels.PanelTop > 0) {
    --gPanels.PanelTop;
    DrawMemoryPanel(m, gPanels.SelectedRow);
  }
}

}  // namespace console
