// Message box, input field and screen snapshot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/model/console.h"
#include "tests/doubles/headless.h"
#include "toolkit/toolkit.h"

namespace {

class Toolkit : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetConsole();
    platform::UseHeadless();
  }
};

TEST_F(Toolkit, BoxIsAsWideAsTheLongestLine) {
  toolkit::ShowMessageBox(10, 5, {"corta", "más larga"});
  EXPECT_EQ(platform::CellsText(10, 5, 11), "┌─────────┐");
  EXPECT_EQ(platform::CellsText(10, 6, 11), "│corta    │");
  EXPECT_EQ(platform::CellsText(10, 7, 11), "│más larga│");
  EXPECT_EQ(platform::CellsText(10, 8, 11), "└─────────┘");
  EXPECT_EQ(platform::AttrAt(10, 5), 0x71);
  EXPECT_EQ(platform::AttrAt(21, 5), 0x07);  // nothing beyond the frame
  EXPECT_EQ(platform::Console().attribute, 0x07);
  EXPECT_EQ(platform::Console().cursorColumn, 79);
  EXPECT_EQ(platform::Console().cursorRow, 25);
}

TEST_F(Toolkit, EmptyBoxAndLongLinesCut) {
  toolkit::ShowMessageBox(1, 1, {});
  EXPECT_EQ(platform::CellsText(1, 1, 2), "┌┐");
  EXPECT_EQ(platform::CellsText(1, 2, 2), "└┘");
  toolkit::ShowMessageBox(1, 5, {std::string(90, 'x')});
  EXPECT_EQ(platform::CellsText(1, 6, 78), "│" + std::string(76, 'x') + "│");
  EXPECT_EQ(platform::CellsText(79, 6, 1), " ");
}

// A table of lines (a std::vector) draws as the same lines given one by one; more than 21
// lines draw the first 21.
TEST_F(Toolkit, LinesFromATableAtMostTwentyOne) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 23; ++i) lines.push_back("línea " + std::to_string(i));
  toolkit::ShowMessageBox(2, 1, lines);
  EXPECT_EQ(platform::CellsText(2, 2, 10), "│línea 1 │");
  EXPECT_EQ(platform::CellsText(2, 22, 10), "│línea 21│");
  EXPECT_EQ(platform::CellsText(2, 23, 10), "└────────┘");
  EXPECT_EQ(platform::CellsText(2, 24, 10), std::string(10, ' '));
}

TEST_F(Toolkit, CentredBoxSitsInTheMiddleOfItsRegion) {
  // 6 columns and 4 rows in columns 1..20, rows 1..10: at column 8, row 4.
  toolkit::ShowCentredBox(1, 20, 1, 10, {"ab", "cdef"});
  EXPECT_EQ(platform::CellsText(8, 4, 6), "┌────┐");
  EXPECT_EQ(platform::CellsText(8, 5, 6), "│ab  │");
  EXPECT_EQ(platform::CellsText(8, 7, 6), "└────┘");
  // A box wider than its region is centred on it as far as the screen's first column allows.
  const std::vector<std::string> wide = {std::string(30, 'w')};
  toolkit::ShowCentredBox(5, 10, 15, 15, wide);
  EXPECT_EQ(platform::CellsText(1, 14, 2), "┌─");
  EXPECT_EQ(platform::CellsText(1, 15, 2), "│w");
}

TEST_F(Toolkit, FieldTakesItsClassUpToItsLength) {
  platform::HeadlessKeys("1a2\x7F" "34\r");
  EXPECT_EQ(toolkit::ReadField(20, 10, 3, toolkit::FieldClass::DigitChars), "123");
  EXPECT_EQ(platform::CellsText(20, 10, 4), "123 ");
  EXPECT_EQ(platform::AttrAt(20, 10), 0x71);
  EXPECT_EQ(platform::Console().attribute, 0x07);
}

TEST_F(Toolkit, BackspaceBlanksTheLastCharacter) {
  platform::HeadlessKeys("1234\b\r");
  EXPECT_EQ(toolkit::ReadField(20, 10, 3, toolkit::FieldClass::DigitChars), "12");
  EXPECT_EQ(platform::CellsText(20, 10, 3), "12 ");
  EXPECT_EQ(platform::Console().cursorColumn, 22);
}

TEST_F(Toolkit, EscAndEmptyEnterGiveNothing) {
  platform::HeadlessKeys("PROG\x1B");
  EXPECT_EQ(toolkit::ReadField(1, 1, 12, toolkit::FieldClass::NameChars), "");
  platform::HeadlessKeys("\b\r");
  EXPECT_EQ(toolkit::ReadField(1, 1, 12, toolkit::FieldClass::NameChars), "");
}

// Their scan codes would read as letters (Left as K, Up as H): a name takes none of them.
TEST_F(Toolkit, ExtendedKeysTypeNothingIntoAName) {
  using namespace platform::scan;
  for (uint8_t scan : {kUp, kLeft, kRight, kDown, kHome, kEnd, kDel, kIns, kF1, kF3, kPgUp}) {
    platform::HeadlessKeys("a" + platform::ExtendedKey(scan) + " x\r");
    EXPECT_EQ(toolkit::ReadField(1, 1, 12, toolkit::FieldClass::NameChars), "ax") << int{scan};  // the blank is not a name character
    EXPECT_EQ(platform::HeadlessKeysLeft(), 0u);
  }
}

TEST_F(Toolkit, SnapshotBringsBackCharactersAndColoursNotCursor) {
  platform::GotoXY(5, 5);
  platform::HighVideo();
  platform::Write("hola");
  const toolkit::ScreenSnapshot saved = toolkit::SaveScreen();
  toolkit::ShowMessageBox(3, 4, {"encima"});
  saved.Restore();
  EXPECT_EQ(platform::CellsText(5, 5, 4), "hola");
  EXPECT_EQ(platform::AttrAt(5, 5), 0x0F);
  EXPECT_EQ(platform::CellsText(3, 4, 8), "        ");
  EXPECT_EQ(platform::Console().cursorColumn, 79);
  platform::GotoXY(5, 5);
  platform::Write("otra");
  saved.Restore();  // again from the same snapshot
  EXPECT_EQ(platform::CellsText(5, 5, 4), "hola");
}

// Each snapshot is its own: a later one (a dialog over a dialog) leaves the earlier intact.
TEST_F(Toolkit, SnapshotsAreIndependentValues) {
  platform::Write("uno");
  const toolkit::ScreenSnapshot first = toolkit::SaveScreen();
  toolkit::ShowMessageBox(1, 3, {"dos"});
  const toolkit::ScreenSnapshot second = toolkit::SaveScreen();
  toolkit::ShowMessageBox(1, 10, {"tres"});
  second.Restore();
  EXPECT_EQ(platform::CellsText(2, 4, 3), "dos");
  EXPECT_EQ(platform::CellsText(2, 11, 4), "    ");
  first.Restore();
  EXPECT_EQ(platform::CellsText(1, 1, 3), "uno");
  EXPECT_EQ(platform::CellsText(2, 4, 3), "   ");
}

TEST_F(Toolkit, YesNoIgnoresOtherKeysAndTakesScanCodes) {
  platform::HeadlessKeys("xq" + platform::ExtendedKey(platform::scan::kDel));
  EXPECT_TRUE(toolkit::AskYesNo());  // Del's scan code 83 reads as S
  // Enter is no default answer: it is skipped and the N after it decides.
  platform::HeadlessKeys("\rN");
  EXPECT_FALSE(toolkit::AskYesNo());
}

}  // namespace
