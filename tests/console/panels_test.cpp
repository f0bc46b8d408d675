// The EJECUCION and MEMORIA panels and the register line, read back from the page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/main_screen.h"
#include "console/panels.h"
#include "machine/machine.h"
#include "platform/model/console.h"
#include "tests/doubles/headless.h"
#include "program/program_files.h"

namespace {

using machine::MakeInstruction;

class Panels : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetConsole();
    platform::UseHeadless();
    machine::ResetMachine(machine_);
    console::DrawMainScreen();
  }
  // The panels draw the machine and the program they are given: these, not the program's own.
  machine::MachineState machine_;
  program::ProgramFilesState files_;
  machine::MachineState& M() { return machine_; }
  program::ProgramFilesState& Files() { return files_; }
  // One source line per address from `first`, each an operation.
  void ListingFor(uint16_t first, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) {
      Files().SourceListing.push_back("linea " + std::to_string(first + i));
      Files().LinkMap.push_back({static_cast<uint16_t>(i + 1), static_cast<uint16_t>(first + i), 1});
    }
  }
  console::PanelState panels_;
  // The MEMORIA panel with its cursor on `row`.
  void ShowMemory(int row) {
    panels_.SelectedRow = static_cast<uint8_t>(row);
    console::DrawMemoryPanel(M(), panels_);
  }
  // A cursor key as the menu takes it: the state moves, then the panel is drawn from it.
  void Down() {
    console::MemoryCursorDown(panels_);
    console::DrawMemoryPanel(M(), panels_);
  }
  void Up() {
    console::MemoryCursorUp(panels_);
    console::DrawMemoryPanel(M(), panels_);
  }
  std::string Source(int row) { return platform::CellsText(22, row, 39); }
  std::string Padded(const std::string& s) { return s + std::string(39 - s.size(), ' '); }
};

TEST_F(Panels, ExecutionRowsShowAddressOctalInstructionAndSource) {
  // The operation sits above a nine-bit address: LD is 1 and 100 is octal 144, which gives the
  // word 1144 expected on row 7.
  M().Memory[0] = MakeInstruction(machine::kLD, 100);
  M().Memory[1] = 4095;
  Files().SourceListing = {"; suma", "INICIO  LD /100", "        HALT"};
  Files().LinkMap = {{1, 0, 0}, {2, 0, 1}, {3, 1, 1}};
  console::DrawExecutionPanel(M(), Files(), 0);
  EXPECT_EQ(platform::CellsText(2, 7, 59), "[  0]│1144│LD /100 │" + Padded("INICIO  LD /100"));
  EXPECT_EQ(platform::CellsText(2, 8, 59), "[  1]│7777│HALT    │" + Padded("        HALT"));
  EXPECT_EQ(platform::CellsText(2, 9, 59), "[  2]│0000│ST /0   │" + std::string(39, ' '));
  // Only the first row's instruction is highlighted, blue on light grey.
  EXPECT_EQ(platform::AttrAt(13, 7), 0x71);
  // The instruction field is the eight cells 13 to 20; the divider at 21 must keep the normal
  // attribute.
  EXPECT_EQ(platform::AttrAt(20, 7), 0x71);
  EXPECT_EQ(platform::AttrAt(21, 7), 0x07);
  EXPECT_EQ(platform::AttrAt(13, 8), 0x07);
  EXPECT_EQ(platform::AttrAt(8, 7), 0x07);
}

TEST_F(Panels, SourceTextsAfterTheWrapDependOnTheRowsBeforeIt) {
  struct Case {
    const char* what;
    bool sourceAt510;
    const char* wantAt0;
  };
  const Case cases[] = {
      {"510 has a line: the rows from 0 on are blank", true, ""},
      {"neither 510 nor 511 has one: the rows from 0 on find theirs", false, "linea 0"},
  };
  for (const Case& c : cases) {
    // Emptying the files restarts the line numbering at 1 for each case, which ListingFor relies
    // on.
    Files() = {};
    ListingFor(0, 20);
    if (c.sourceAt510) {
      Files().SourceListing.push_back("al final");
      Files().LinkMap.push_back({21, 510, 1});
    }
    console::DrawExecutionPanel(M(), Files(), 510);
    EXPECT_EQ(platform::CellsText(2, 7, 5), "[510]") << c.what;
    EXPECT_EQ(platform::CellsText(2, 8, 5), "[511]") << c.what;
    EXPECT_EQ(platform::CellsText(2, 9, 5), "[  0]") << c.what;
    // Fifteen rows are drawn, 7 to 21, and addresses wrap at 512: the last one is 510 + 14 - 512 =
    // 12.
    EXPECT_EQ(platform::CellsText(2, 21, 5), "[ 12]") << c.what;
    EXPECT_EQ(Source(7), Padded(c.sourceAt510 ? "al final" : "")) << c.what;
    EXPECT_EQ(Source(9), Padded(c.wantAt0)) << c.what;
  }
}

TEST_F(Panels, SourceTextIsCutAndPaddedAndAMissingLineIsBlank) {
  // The source field is 39 cells wide, columns 22 to 60, so six of the 45 letters have to be
  // dropped.
  Files().SourceListing = {std::string(45, 'L'), "corta"};
  Files().LinkMap = {{1, 0, 1}, {2, 1, 1}, {9, 2, 1}, {3, 3, 0}};
  console::DrawExecutionPanel(M(), Files(), 0);
  EXPECT_EQ(Source(7), std::string(39, 'L'));
  EXPECT_EQ(platform::CharAt(61, 7), ' ');  // nothing written beyond the panel
  // The shorter text of a later drawing overwrites the longer one completely.
  Files().LinkMap = {{2, 0, 1}};
  console::DrawExecutionPanel(M(), Files(), 0);
  EXPECT_EQ(Source(7), Padded("corta"));
  Files().LinkMap = {{1, 0, 1}, {2, 1, 1}, {9, 2, 1}, {3, 3, 0}};
  console::DrawExecutionPanel(M(), Files(), 0);
  EXPECT_EQ(Source(9), Padded("")) << "line 9 is beyond the listing";
  EXPECT_EQ(Source(10), Padded("")) << "a record without a word";
}

TEST_F(Panels, MemoryRowsShowDecimalAndOctalWithTheCursorBright) {
  M().Memory[0] = 4095;
  M().Memory[1] = 0xF00A;  // bits above 12 are not shown
  M().Memory[13] = 8;
  ShowMemory(8);
  EXPECT_EQ(platform::CellsText(63, 8, 16), "[  0]│ 4095 7777");
  EXPECT_EQ(platform::CellsText(63, 9, 16), "[  1]│   10 0012");
  EXPECT_EQ(platform::CellsText(63, 21, 16), "[ 13]│    8 0010");
  EXPECT_EQ(platform::AttrAt(63, 8), 0x0F);
  EXPECT_EQ(platform::AttrAt(67, 8), 0x0F);
  EXPECT_EQ(platform::AttrAt(63, 9), 0x07);
  ShowMemory(12);
  EXPECT_EQ(platform::AttrAt(63, 8), 0x07);
  EXPECT_EQ(platform::AttrAt(63, 12), 0x0F);
  EXPECT_EQ(console::SelectedAddress(panels_), 4);
}

// One press, one address: the press that brings the cursor onto the last (first) row does
// not scroll as well; the next press on that row scrolls by one.
TEST_F(Panels, EachPressMovesTheSelectionByOneAddress) {
  ShowMemory(8);
  console::PanelState& p = panels_;
  for (int i = 0; i < 13; ++i) Down();
  EXPECT_EQ(p.SelectedRow, 21);
  EXPECT_EQ(p.PanelTop, 0);
  EXPECT_EQ(console::SelectedAddress(panels_), 13);
  EXPECT_EQ(platform::CellsText(63, 8, 5), "[  0]");
  EXPECT_EQ(platform::AttrAt(63, 21), 0x0F);
  EXPECT_EQ(platform::AttrAt(63, 20), 0x07);
  Down();  // on the last row: scrolls
  EXPECT_EQ(p.PanelTop, 1);
  EXPECT_EQ(console::SelectedAddress(panels_), 14);
  EXPECT_EQ(platform::CellsText(63, 8, 5), "[  1]");
  EXPECT_EQ(platform::CellsText(63, 21, 5), "[ 14]");

  p.PanelTop = 498;
  ShowMemory(21);
  Down();
  EXPECT_EQ(p.PanelTop, 498);
  EXPECT_EQ(console::SelectedAddress(panels_), 511);
  EXPECT_EQ(platform::CellsText(63, 21, 5), "[511]");

  p.PanelTop = 0;
  ShowMemory(9);
  Up();  // onto the first row; at the top there is nothing to scroll
  EXPECT_EQ(p.SelectedRow, 8);
  EXPECT_EQ(p.PanelTop, 0);
  Up();
  EXPECT_EQ(p.SelectedRow, 8);
  EXPECT_EQ(p.PanelTop, 0);

  p.PanelTop = 5;
  ShowMemory(9);
  Up();
  EXPECT_EQ(p.PanelTop, 5);
  EXPECT_EQ(console::SelectedAddress(panels_), 5);
  Up();
  EXPECT_EQ(p.PanelTop, 4);
  EXPECT_EQ(console::SelectedAddress(panels_), 4);
}

TEST_F(Panels, RegistersInDecimalAndOctal) {
  M().CP = 511;
  M().AC = 4095;
  console::DrawRegisters(M());
  EXPECT_EQ(platform::CellsText(17, 23, 30), "CP :  511 0777   A : 4095 7777");
  // Smaller numbers are drawn over the larger ones without clearing the line, so the fixed field
  // widths have to blank out the old digits.
  M().CP = 5;
  M().AC = 0;
  console::DrawRegisters(M());
  EXPECT_EQ(platform::CellsText(17, 23, 30), "CP :    5 0005   A :    0 0000");
}

}  // namespace

TEST_F(Panels, ChangedCellsAndRegistersAreDrawnApart) {
  console::PanelState& p = panels_;
  p.changes.cells[3] = true;
  p.changes.ac = true;
  M().Memory[3] = 9;
  ShowMemory(8);
  EXPECT_EQ(platform::AttrAt(70, 11), console::kChangedColour);
  EXPECT_EQ(platform::AttrAt(78, 11), console::kChangedColour);
  EXPECT_EQ(platform::AttrAt(70, 10), 0x07);
  EXPECT_EQ(platform::AttrAt(64, 11), 0x07);  // the address stays as it is
  console::DrawRegisters(M(), p.changes, 1234567);
  EXPECT_EQ(platform::AttrAt(38, 23), console::kChangedColour);
  EXPECT_EQ(platform::AttrAt(22, 23), 0x07);
  EXPECT_EQ(platform::CellsText(50, 23, 29), "Instrucciones :       1234567");
}
