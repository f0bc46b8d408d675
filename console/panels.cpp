// Memory panels and register line, drawn from the machine, the link map and the listing.
#include "console/panels.h"

#include <algorithm>

#include "machine/machine.h"
#include "machine/word_text.h"
#include "platform/model/console.h"
#include "program/program_files.h"

namespace console {
namespace {

// Draws the changing areas from the state passed in and keeps none of its own. ExecutionRows
// prepares the texts of the 15 rows, FillSourceTexts adds their source lines, and
// DrawExecutionPanel writes them; the memory panel and the register line take their values
// straight from the machine. The drawing functions expect light grey on black on entry, set a
// colour just before a changed value and put the usual colours back after it. The cursor functions
// only alter PanelState, so the caller has to draw the panel again.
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
    // The row is filled to its full width even when no source is found, so drawing it wipes the
    // text that stood there before.
    row.sourceText.assign(kSourceTextLength, ' ');
    for (size_t q = p; q < map.size(); ++q) {
      // Records that hold no word are passed over, even at the right address, so the line shown is
      // the one that produced the word.
      if (map[q].Address != row.Address || map[q].HoldsWord != 1) continue;
      // The search position moves only on a match. A row without a record leaves it alone, and the
      // rows after it can still find theirs.
      p = q;
      // A line number beyond the listing (a map older than the source) shows no text.
      const size_t line = map[q].LineNo;
      // Line numbers start at 1, so 0 also gives no text, and the index below is line - 1.
      if (line >= 1 && line <= listing.size()) {
        const std::string& text = listing[line - 1];
        // Replaces as many blanks as it inserts, which keeps the length at 39: a line of 10
        // characters leaves 29 blanks, and one of 50 is cut to its first 39.
        row.sourceText.replace(0, std::min(text.size(), kSourceTextLength), text, 0,
                               kSourceTextLength);
      }
      break;
    }
  }
}

}  // namespace

uint16_t SelectedAddress(const PanelState& p) {
  // With PanelTop 100 and the cursor on row 10 this gives 100 + 10 - 8 = 102.
  return static_cast<uint16_t>(p.PanelTop + p.SelectedRow - kMemoryFirstRow);
}

// Appended: GCC 12 takes a concatenation here for an overlapping copy when it optimises.
std::string MemoryAddressText(uint16_t address) {
  std::string text = "[";
  text += machine::DecimalText(address, true);
  text += ']';
  return text;
}

std::array<ExecutionRow, kExecutionRows> ExecutionRows(const machine::MachineState& m,
                                                       const program::ProgramFilesState& program,
                                                       uint16_t start) {
  std::array<ExecutionRow, kExecutionRows> rows;
  for (int i = 0; i < kExecutionRows; ++i) {
    ExecutionRow& row = rows[static_cast<size_t>(i)];
    // The wrap keeps the address a valid index for Memory and for Changes::cells. From start 505,
    // row 7 is 512 % 512 = 0.
    row.Address = static_cast<uint16_t>((start + i) % machine::kMemoryWords);
    const uint16_t cell = m.Memory[row.Address];
    row.addressText = machine::DecimalText(row.Address, true);
    row.contentText = machine::OctalText(cell & machine::kWordMask);
    row.instructionText = machine::InstructionText(cell);
  }
  FillSourceTexts(program, rows);
  return rows;
}

bool ExecutionPanelShows(uint16_t start, uint16_t address) {
  // Measures the distance from start going forward round the memory; adding kMemoryWords keeps the
  // dividend from going negative. For start 505, address 3 gives (3 + 512 - 505) % 512 = 10, which
  // is shown, and address 504 gives 511, which is not.
  return (address + machine::kMemoryWords - start) % machine::kMemoryWords < kExecutionRows;
}

Changes ChangesBetween(const machine::MachineState& before, const machine::MachineState& after) {
  Changes c;
  // Compares the stored values, so a cell rewritten with the value it already had does not count
  // as changed.
  for (size_t a = 0; a < c.cells.size(); ++a) c.cells[a] = before.Memory[a] != after.Memory[a];
  c.cp = before.CP != after.CP;
  c.ac = before.AC != after.AC;
  return c;
}

bool AnyChange(const Changes& c) {
  if (c.cp || c.ac) return true;
  for (bool b : c.cells) {
    if (b) return true;
  }
  return false;
}

void DrawExecutionPanel(const machine::MachineState& m, const program::ProgramFilesState& program,
                        uint16_t start) {
  DrawExecutionPanel(m, program, start, Changes{});
}

void DrawExecutionPanel(const machine::MachineState& m, const program::ProgramFilesState& program,
                        uint16_t start, const Changes& changes) {
  const std::array<ExecutionRow, kExecutionRows> rows = ExecutionRows(m, program, start);
  for (int i = 0; i < kExecutionRows; ++i) {
    const ExecutionRow& row = rows[static_cast<size_t>(i)];
    const int r = kExecutionFirstRow + i;
    WriteAt(2, r, "[" + row.addressText + "]");
    if (changes.cells[row.Address]) platform::TextColor(kChangedColour);
    WriteAt(8, r, row.contentText);
    WriteAt(13, r, row.instructionText);
    // Comes before the source text, so the change colour covers just the content and the
    // instruction.
    LightGreyOnBlack();
    WriteAt(22, r, row.sourceText);
  }
  platform::TextColor(platform::kBlue);
  platform::TextBackground(platform::kLightGrey);
  // Written a second time after the loop, so the highlight wins over the change colour on this
  // text; the content beside it keeps its colour.
  WriteAt(13, kExecutionFirstRow, rows[0].instructionText);
  LightGreyOnBlack();
}

void DrawMemoryPanel(const machine::MachineState& m, const PanelState& p) {
  for (int r = kMemoryFirstRow; r <= kMemoryLastRow; ++r) {
    // From the highest PanelTop, 498, row 21 gives 498 + 21 - 8 = 511, the last address.
    const uint16_t a = static_cast<uint16_t>(p.PanelTop + r - kMemoryFirstRow);
    const uint16_t c = m.Memory[a % machine::kMemoryWords] & machine::kWordMask;
    WriteAt(63, r, MemoryAddressText(a));
    const bool changed = p.changes.cells[a % machine::kMemoryWords];
    if (changed) platform::TextColor(kChangedColour);
    WriteAt(70, r, RightAligned(c, 4));
    WriteAt(75, r, machine::OctalText(c));
    if (changed) LightGreyOnBlack();
  }
  // A cursor outside the panel's rows leaves the panel without a bright address instead of writing
  // elsewhere on the screen.
  if (p.SelectedRow < kMemoryFirstRow || p.SelectedRow > kMemoryLastRow) return;
  platform::HighVideo();
  WriteAt(63, p.SelectedRow, MemoryAddressText(SelectedAddress(p)));
  platform::NormalVideo();
}

void DrawRegisters(const machine::MachineState& m) {
  WriteAt(22, 23, RightAligned(m.CP, 4));
  WriteAt(27, 23, machine::OctalText(m.CP));
  WriteAt(38, 23, RightAligned(m.AC, 4));
  WriteAt(43, 23, machine::OctalText(m.AC));
}

// Puts the colours back after CP and again after A, so a change in one does not tint the other or
// the count.
void DrawRegisters(const machine::MachineState& m, const Changes& changes, uint64_t executed) {
  if (changes.cp) platform::TextColor(kChangedColour);
  WriteAt(22, 23, RightAligned(m.CP, 4));
  WriteAt(27, 23, machine::OctalText(m.CP));
  LightGreyOnBlack();
  if (changes.ac) platform::TextColor(kChangedColour);
  WriteAt(38, 23, RightAligned(m.AC, 4));
  WriteAt(43, 23, machine::OctalText(m.AC));
  LightGreyOnBlack();
  // Up to column 78: the frame is at 80.
  const int valueColumn = kExecutedCountColumn + 16;
  WriteAt(kExecutedCountColumn, 23, kExecutedCountLabel);
  std::string count = std::to_string(executed);
  // The value starts at column 50 + 16 = 66, which leaves 78 - 66 + 1 = 13 cells. Padding to that
  // width wipes the digits of a longer count shown before.
  const size_t width = static_cast<size_t>(78 - valueColumn + 1);
  if (count.size() < width) count.insert(0, width - count.size(), ' ');
  // The count has at least 13 characters by now, so the subtraction cannot go below zero; a longer
  // one shows its last 13 digits.
  WriteAt(valueColumn, 23, count.substr(count.size() - width));
}

// A press that brings the cursor onto the last row does not scroll: one press, one address.
void MemoryCursorDown(PanelState& p) {
  if (p.SelectedRow < kMemoryLastRow) {
    ++p.SelectedRow;
  } else if (p.PanelTop < kLastPanelTop) {
    ++p.PanelTop;
  }
}

void MemoryCursorUp(PanelState& p) {
  if (p.SelectedRow > kMemoryFirstRow) {
    // The test also keeps the unsigned PanelTop from wrapping below 0.
    --p.SelectedRow;
  } else if (p.PanelTop > 0) {
    --p.PanelTop;
  }
}

}  // namespace console
