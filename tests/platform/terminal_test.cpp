// How the terminal backend turns page cells into glyphs and colours, and what it redraws.
#include <gtest/gtest.h>

#include <string>

#include "platform/model/console.h"
#include "platform/terminal/terminal.h"

namespace {

using platform::CellLook;
using platform::LookOfCell;

bool IsControl(char32_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0); }

TEST(CellLook, EveryByteInEveryAttributeIsAPrintableGlyph) {
  for (int colours : {0, 8, 16, 256}) {
    for (int ch = 0; ch < 256; ++ch) {
      for (int attr = 0; attr < 256; ++attr) {
        const CellLook look = LookOfCell(static_cast<uint8_t>(ch), static_cast<uint8_t>(attr), colours);
        ASSERT_FALSE(IsControl(look.glyph)) << "byte " << ch << " attr " << attr;
        ASSERT_LT(look.glyph, 0x10000u);  // one cell wide, in the basic plane
      }
    }
  }
  // The glyph does not depend on the attribute: a byte always shows the same.
  EXPECT_EQ(LookOfCell(3, 0x07, 256).glyph, U'♥');
  EXPECT_EQ(LookOfCell(3, 0x1E, 8).glyph, U'♥');
  EXPECT_EQ(LookOfCell(0x1B, 0x07, 256).glyph, U'←');
  EXPECT_EQ(LookOfCell(0x7F, 0x07, 256).glyph, U'⌂');
  EXPECT_EQ(LookOfCell(0xC9, 0x07, 256).glyph, U'╔');
  EXPECT_EQ(LookOfCell(0, 0x07, 256).glyph, U' ');
}

struct ColourCase {
  uint8_t attribute;
  int colours;
  CellLook expected;
};

class CellColours : public ::testing::TestWithParam<ColourCase> {};

TEST_P(CellColours, MapsPcColoursToCurses) {
  const ColourCase& c = GetParam();
  const CellLook look = LookOfCell('x', c.attribute, c.colours);
  EXPECT_EQ(look.foreground, c.expected.foreground);
  EXPECT_EQ(look.background, c.expected.background);
  EXPECT_EQ(look.bold, c.expected.bold);
  EXPECT_EQ(look.reverse, c.expected.reverse);
}

INSTANTIATE_TEST_SUITE_P(
    Palette, CellColours,
    ::testing::Values(
        // light grey on black
        ColourCase{0x07, 256, {U'x', 7, 0, false, false}},
        // blue on light grey: PC blue 1 is curses 4
        ColourCase{0x71, 256, {U'x', 4, 7, false, false}},
        // the other swapped pairs: red 4 -> 1, cyan 3 -> 6, brown 6 -> 3
        ColourCase{0x34, 256, {U'x', 1, 6, false, false}},
        ColourCase{0x06, 16, {U'x', 3, 0, false, false}},
        ColourCase{0x42, 16, {U'x', 2, 1, false, false}},
        // high intensity: a bright colour where there are 16, bold where there are 8
        ColourCase{0x0F, 256, {U'x', 15, 0, false, false}},
        ColourCase{0x09, 16, {U'x', 12, 0, false, false}},
        ColourCase{0x0F, 8, {U'x', 7, 0, true, false}},
        ColourCase{0x0E, 8, {U'x', 3, 0, true, false}},
        // bit 7 (blink on the PC) changes nothing
        ColourCase{0x87, 256, {U'x', 7, 0, false, false}},
        // no colours: bold and reverse carry what they can
        ColourCase{0x71, 0, {U'x', 4, 7, false, true}},
        ColourCase{0x0F, 0, {U'x', 7, 0, true, false}}),
    // The attribute in hexadecimal and the terminal's number of colours: Attr0x71_256Colours.
    [](const auto& info) {
      static const char kHex[] = "0123456789ABCDEF";
      const uint8_t a = info.param.attribute;
      return std::string("Attr0x") + kHex[a >> 4] + kHex[a & 15] + "_" + std::to_string(info.param.colours) + "Colours";
    });

platform::Page BlankPage() {
  platform::Page p{};
  for (int i = 0; i < platform::kCells; ++i) {
    p[static_cast<size_t>(i) * 2] = ' ';
    p[static_cast<size_t>(i) * 2 + 1] = platform::kLightGreyOnBlack;
  }
  return p;
}

void Set(platform::Page& p, int column, int row, uint8_t ch, uint8_t attr) {
  const size_t at = static_cast<size_t>(((row - 1) * platform::kColumns + column - 1) * 2);
  p[at] = ch;
  p[at + 1] = attr;
}

TEST(ChangedSpans, OnlyRowsThatChangedFromFirstToLastChangedCell) {
  const platform::Page shown = BlankPage();
  platform::Page page = shown;
  EXPECT_TRUE(platform::ChangedSpans(shown, page).empty());

  Set(page, 5, 1, 'a', platform::kLightGreyOnBlack);
  Set(page, 9, 1, 'b', platform::kLightGreyOnBlack);
  Set(page, 80, 25, 'z', platform::kLightGreyOnBlack);  // the last cell
  Set(page, 1, 12, ' ', 0x71);                           // the attribute alone
  const auto spans = platform::ChangedSpans(shown, page);
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_EQ(spans[0].row, 1);
  EXPECT_EQ(spans[0].firstColumn, 5);
  EXPECT_EQ(spans[0].count, 5);
  EXPECT_EQ(spans[1].row, 12);
  EXPECT_EQ(spans[1].firstColumn, 1);
  EXPECT_EQ(spans[1].count, 1);
  EXPECT_EQ(spans[2].row, 25);
  EXPECT_EQ(spans[2].firstColumn, 80);
  EXPECT_EQ(spans[2].count, 1);
}

TEST(ChangedSpans, BytesPastTheCellsAreNotShown) {
  const platform::Page shown = BlankPage();
  platform::Page page = shown;
  page[platform::kCells * 2 + 5] = 0x41;
  EXPECT_TRUE(platform::ChangedSpans(shown, page).empty());
}

TEST(TooSmallNotice, TellsTheSizeItHasAndTheSizeItNeeds) {
  EXPECT_EQ(platform::TooSmallNotice(80, 24),
            "Terminal de 80x24: tarkino necesita al menos 80x25. Amplíe la ventana.");
  EXPECT_EQ(platform::TooSmallNotice(1, 1),
            "Terminal de 1x1: tarkino necesita al menos 80x25. Amplíe la ventana.");
}

}  // namespace
