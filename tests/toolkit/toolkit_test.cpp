// Message box, input field and screen snapshot.
#include <gtest/gtest.h>

#include "platform/model/console.h"
#include "tests/doubles/headless.h"
#include "toolkit/toolkit.h"

namespace {

class Toolkit : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetConsole();
    platform::UseHeadless();
    toolkit::ResetToolkit();
  }
};

TEST_F(Toolkit, BoxIsAsWideAsTheLongestLine) {
  toolkit::SetMessageLine(1, "corta");
  toolkit::SetMessageLine(2, "más larga");
  toolkit::ShowMessageBox(10, 5, 2);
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
  toolkit::ShowMessageBox(1, 1, 0);
  EXPECT_EQ(platform::CellsText(1, 1, 2), "┌┐");
  EXPECT_EQ(platform::CellsText(1, 2, 2), "└┘");
  toolkit::SetMessageLine(1, std::string(90, 'x'));
  EXPECT_EQ(toolkit::Toolkit().messageLines[1].size(), 76u);
}

TEST_F(Toolkit, FieldTakesItsClassUpToItsLength) {
  platform::HeadlessKeys("1a2\x7F" "34\r");
  toolkit::ReadField(20, 10, 3, toolkit::FieldClass::DigitChars);
  EXPECT_EQ(toolkit::FieldText(), "123");
  EXPECT_EQ(platform::CellsText(20, 10, 4), "123 ");
  EXPECT_EQ(platform::AttrAt(20, 10), 0x71);
}

TEST_F(Toolkit, BackspaceBlanksTheLastCharacter) {
  platform::HeadlessKeys("1234\b\r");
  toolkit::ReadField(20, 10, 3, toolkit::FieldClass::DigitChars);
  EXPECT_EQ(toolkit::FieldText(), "12");
  EXPECT_EQ(platform::CellsText(20, 10, 3), "12 ");
  EXPECT_EQ(platform::Console().cursorColumn, 22);
}

TEST_F(Toolkit, EscAndEmptyEnterGiveNothing) {
  platform::HeadlessKeys("PROG\x1B");
  toolkit::ReadField(1, 1, 12, toolkit::FieldClass::NameChars);
  EXPECT_EQ(toolkit::FieldText(), "");
  platform::HeadlessKeys("\b\r");
  toolkit::ReadField(1, 1, 12, toolkit::FieldClass::NameChars);
  EXPECT_EQ(toolkit::FieldText(), "");
}

// Their scan codes would read as letters (Left as K, Up as H): a name takes none of them.
TEST_F(Toolkit, ExtendedKeysTypeNothingIntoAName) {
  using namespace platform::scan;
  for (uint8_t scan : {kUp, kLeft, kRight, kDown, kHome, kEnd, kDel, kIns, kF1, kF3, kPgUp}) {
    platform::HeadlessKeys("a" + platform::ExtendedKey(scan) + " x\r");
    toolkit::ReadField(1, 1, 12, toolkit::FieldClass::NameChars);
    EXPECT_EQ(toolkit::FieldText(), "ax") << int{scan};  // the blank is not a name character
    EXPECT_EQ(platform::HeadlessKeysLeft(), 0u);
  }
}

TEST_F(Toolkit, SnapshotBringsBackCharactersAndColoursNotCursor) {
  platform::GotoXY(5, 5);
  platform::HighVideo();
  platform::Write("hola");
  toolkit::SaveScreen();
  toolkit::SetMessageLine(1, "encima");
  toolkit::ShowMessageBox(3, 4, 1);
  toolkit::RestoreScreen();
  EXPECT_EQ(platform::CellsText(5, 5, 4), "hola");
  EXPECT_EQ(platform::AttrAt(5, 5), 0x0F);
  EXPECT_EQ(platform::CellsText(3, 4, 8), "        ");
  EXPECT_EQ(platform::Console().cursorColumn, 79);
  toolkit::RestoreScreen();  // again from the same snapshot
  EXPECT_EQ(platform::CellsText(5, 5, 4), "hola");
}

TEST_F(Toolkit, YesNoIgnoresOtherKeysAndTakesScanCodes) {
  platform::HeadlessKeys("xq" + platform::ExtendedKey(platform::scan::kDel));
  EXPECT_TRUE(toolkit::AskYesNo());  // Del's scan code 83 reads as S
  platform::HeadlessKeys("\rN");
  EXPECT_FALSE(toolkit::AskYesNo());
}

}  // namespace
