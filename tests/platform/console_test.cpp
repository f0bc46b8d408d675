// The console page: writing, wrapping, scrolling, colours, snapshots and the key script.
#include <gtest/gtest.h>

#include "platform/model/console.h"
#include "platform/model/cp437.h"
#include "tests/doubles/headless.h"

namespace {

// Drives the console page that all the platform functions share, then reads it back through
// CharAt, AttrAt, RowText and Console(). Positions go column first and count from 1, up to column
// 80 and row 25. Because the page, cursor, attribute and queued keys outlive a test, SetUp resets
// them and selects the headless key source before each one. Key tests queue keys or pastes first
// and then read them in order.
class ConsolePage : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetConsole();
    platform::UseHeadless();
  }
};

// From column 79, a and b fill the row and c wraps to column 1 of row 4, leaving the cursor at
// column 2. Attribute 0x71 is background 7 in the high nibble and foreground 1 in the low one.
TEST_F(ConsolePage, WritesInCurrentAttributeAndWrapsAtColumn80) {
  platform::TextColor(platform::kBlue);
  platform::TextBackground(platform::kLightGrey);
  platform::GotoXY(79, 3);
  platform::Write("abc");
  EXPECT_EQ(platform::CharAt(79, 3), 'a');
  EXPECT_EQ(platform::CharAt(80, 3), 'b');
  EXPECT_EQ(platform::CharAt(1, 4), 'c');
  EXPECT_EQ(platform::AttrAt(1, 4), 0x71);
  EXPECT_EQ(platform::Console().cursorColumn, 2);
  EXPECT_EQ(platform::Console().cursorRow, 4);
}

TEST_F(ConsolePage, LineEndAtBottomScrollsUp) {
  platform::GotoXY(1, 1);
  platform::Write("top");
  platform::GotoXY(1, 25);
  platform::Write("bottom");
  platform::LineEnd();
  EXPECT_EQ(platform::RowText(24).substr(0, 6), "bottom");
  EXPECT_EQ(platform::RowText(25), std::string(80, ' '));
  EXPECT_EQ(platform::RowText(1).substr(0, 3), "   ");
}

// A scroll as soon as the last cell fills would push "keep" off row 1.
TEST_F(ConsolePage, WritingTheLastCellDoesNotScroll) {
  platform::GotoXY(1, 1);
  platform::Write("keep");
  platform::GotoXY(80, 25);
  platform::Write("x");
  EXPECT_EQ(platform::CharAt(80, 25), 'x');
  EXPECT_EQ(platform::RowText(1).substr(0, 4), "keep");
}

TEST_F(ConsolePage, HighAndNormalVideo) {
  platform::HighVideo();
  EXPECT_EQ(platform::Console().attribute, 0x0F);
  platform::TextBackground(platform::kBlue);
  // Both halves go back: the blue background set above must vanish along with the bright
  // foreground.
  platform::NormalVideo();
  EXPECT_EQ(platform::Console().attribute, platform::kLightGreyOnBlack);
}

TEST_F(ConsolePage, ClearUsesCurrentAttribute) {
  platform::TextBackground(platform::kBlue);
  platform::ClearScreen();
  // 0x17 is blue, 1, in the high nibble over the foreground 7 that the reset left.
  EXPECT_EQ(platform::AttrAt(40, 12), 0x17);
  EXPECT_EQ(platform::CharAt(40, 12), ' ');
}

TEST_F(ConsolePage, PageSnapshotIncludesTheExtraBytes) {
  std::array<uint8_t, platform::kPageBytes> page{};
  // The 80 x 25 cells of character and attribute take 4000 bytes, so index 4095 lies beyond what
  // is visible.
  page[4095] = 0xAB;
  page[0] = 'Q';
  platform::WritePage(page);
  std::array<uint8_t, platform::kPageBytes> back{};
  platform::ReadPage(back);
  EXPECT_EQ(back, page);
  EXPECT_EQ(platform::CharAt(1, 1), 'Q');
}

TEST_F(ConsolePage, ScriptedKeysAndTypeAhead) {
  platform::HeadlessKeys("a");
  EXPECT_FALSE(platform::KeyPressed());  // scripted keys come only when read
  EXPECT_EQ(platform::ReadKey(), 'a');
  // An extended key takes two reads, first 0 and then its scan code. Type-ahead, unlike the
  // script, counts as waiting.
  platform::HeadlessTypeAhead(platform::ExtendedKey(platform::scan::kF1));
  EXPECT_TRUE(platform::KeyPressed());
  EXPECT_EQ(platform::ReadKey(), 0);
  EXPECT_EQ(platform::ReadKey(), platform::scan::kF1);
}

// Each announcement read takes the next queued text; one nobody takes goes with the next;
// the byte of the paste key after a character (not after the 0 of an extended key) is no
// announcement.
TEST_F(ConsolePage, PastesGoWithTheirKeys) {
  namespace scan = platform::scan;
  EXPECT_EQ(platform::TakePaste().utf8, "");
  platform::HeadlessPaste("uno");
  platform::HeadlessPaste("dos");
  platform::HeadlessKeys(std::string(1, static_cast<char>(scan::kPaste)));
  platform::HeadlessPaste("tres");
  EXPECT_EQ(platform::ReadKey(), 0);
  EXPECT_EQ(platform::TakePaste().utf8, "") << "not before its key is read";
  EXPECT_EQ(platform::ReadKey(), scan::kPaste);
  EXPECT_EQ(platform::TakePaste().utf8, "uno");
  EXPECT_EQ(platform::TakePaste().utf8, "") << "taken once";
  EXPECT_EQ(platform::ReadKey(), 0);
  EXPECT_EQ(platform::ReadKey(), scan::kPaste);  // "dos", never taken
  EXPECT_EQ(platform::ReadKey(), scan::kPaste);  // a character, not a paste
  EXPECT_EQ(platform::ReadKey(), 0);
  EXPECT_EQ(platform::ReadKey(), scan::kPaste);
  EXPECT_EQ(platform::TakePaste().utf8, "tres");

  // QueuePaste supplies only the text, so its key is scripted separately; HeadlessPaste queues
  // both.
  platform::QueuePaste(std::string(platform::kPasteLimit + 1, 'x'));
  platform::HeadlessKeys(platform::ExtendedKey(scan::kPaste));
  platform::ReadKey();
  platform::ReadKey();
  const platform::Paste p = platform::TakePaste();
  EXPECT_EQ(p.utf8.size(), platform::kPasteLimit);
  EXPECT_TRUE(p.cut);
  platform::HeadlessPaste("cuatro");
  platform::ResetConsole();
  platform::HeadlessKeys(platform::ExtendedKey(scan::kPaste));
  platform::ReadKey();
  platform::ReadKey();
  EXPECT_EQ(platform::TakePaste().utf8, "") << "a reset gives up queued pastes";
}

// EXPECT_EXIT runs the block in a child process, so the exit does not end the test run.
TEST(HeadlessScript, ReadingPastTheEndEndsWithADiagnostic) {
  EXPECT_EXIT(
      {
        platform::UseHeadless();
        platform::ReadKey();
      },
      ::testing::ExitedWithCode(86), "key script ran out");
}

}  // namespace
