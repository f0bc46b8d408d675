// The software raster: line styles and thickness, fills, text in both directions, the font,
// scaling and PNG files.
#include "platform/model/graphics.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "platform/presenters/png.h"
#include "tests/platform/test_dir.h"

namespace {

using platform::GraphicsPoint;
using platform::GraphicsSurface;
using platform::LineStyle;
using platform::TextDirection;

using PixelSet = std::set<std::pair<int, int>>;

// Checks the 640 by 350 raster pixel by pixel. SetPixels gathers the coordinates of all pixels
// that are not background, and Row, Column, Union and GlyphPixels build the expected sets, so one
// comparison finds missing and stray pixels alike. The surface also carries drawing state such as
// line style, fill, text direction and current point, which later calls use, so setters come
// before the drawing they affect. Glyphs and picture fitting are tested without a surface, while
// scaling and PNG files start from a drawn one.
PixelSet SetPixels(const GraphicsSurface& g) {
  PixelSet s;
  for (int y = 0; y < platform::kGraphicsHeight; ++y) {
    for (int x = 0; x < platform::kGraphicsWidth; ++x) {
      if (platform::PixelAt(g, x, y) != 0) s.insert({x, y});
    }
  }
  return s;
}

// Gives each test a reset surface. Several tests rely on its defaults: solid thin lines in colour
// 15 and fill colour 8.
class RasterTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::ResetSurface(g); }
  GraphicsSurface g;
};

// One line to draw and the exact pixels it must set; the name is printed on failure because all
// cases share one test.
struct LineCase {
  const char* name;
  LineStyle style;
  int thickness;
  int x1, y1, x2, y2;
  PixelSet expected;
};

// Pixels x1 to x2, both included, repeated at each offset from y. Row(10, 17, 20) has 8 pixels,
// and offsets -1, 0 and 1 make it the 24 of a thick line. With x1 above x2 the set is empty.
PixelSet Row(int x1, int x2, int y, std::initializer_list<int> rows = {0}) {
  PixelSet s;
  for (int x = x1; x <= x2; ++x)
    for (int d : rows) s.insert({x, y + d});
  return s;
}
// The upright counterpart of Row. It needs y1 <= y2, so a line drawn upward from 40 to 33 is
// expected as Column(50, 33, 40).
PixelSet Column(int x, int y1, int y2, std::initializer_list<int> cols = {0}) {
  PixelSet s;
  for (int y = y1; y <= y2; ++y)
    for (int d : cols) s.insert({x + d, y});
  return s;
}
PixelSet Union(std::initializer_list<PixelSet> parts) {
  PixelSet s;
  for (const auto& p : parts) s.insert(p.begin(), p.end());
  return s;
}

// The dots depend on the direction of drawing: from 140 up to 131 the lit pairs are 140-139,
// 136-135 and 132-131, counted from the start and not from the top.
TEST_F(RasterTest, LinesAreSolidOrDottedThinOrThick) {
  const LineCase cases[] = {
      {"solid thin horizontal", LineStyle::Solid, 1, 10, 20, 17, 20, Row(10, 17, 20)},
      {"solid thick horizontal", LineStyle::Solid, 3, 10, 20, 17, 20, Row(10, 17, 20, {-1, 0, 1})},
      {"solid thick vertical, drawn upward", LineStyle::Solid, 3, 50, 40, 50, 33, Column(50, 33, 40, {-1, 0, 1})},
      // Two on, two off, counted from the first point.
      {"dotted thin horizontal", LineStyle::Dotted, 1, 10, 20, 21, 20,
       Union({Row(10, 11, 20), Row(14, 15, 20), Row(18, 19, 20)})},
      {"dotted thin vertical, drawn upward", LineStyle::Dotted, 1, 5, 140, 5, 131,
       Union({Column(5, 139, 140), Column(5, 135, 136), Column(5, 131, 132)})},
      {"dotted thick horizontal", LineStyle::Dotted, 3, 10, 20, 17, 20,
       Union({Row(10, 11, 20, {-1, 0, 1}), Row(14, 15, 20, {-1, 0, 1})})},
  };
  for (const LineCase& c : cases) {
    // Without a reset the pixels of earlier cases would join the set.
    platform::ResetSurface(g);
    platform::SetLineStyle(g, c.style, c.thickness);
    platform::Line(g, c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(SetPixels(g), c.expected) << c.name;
  }
}

TEST_F(RasterTest, DiagonalLineIsConnectedAndEndsOnItsPoints) {
  platform::Line(g, 0, 0, 30, 10);
  const PixelSet s = SetPixels(g);
  // The line covers 30 columns for 10 rows, so x takes every step and, both ends included, 31
  // pixels result.
  EXPECT_EQ(s.size(), 31u);  // one pixel per column
  EXPECT_TRUE(s.count({0, 0}) && s.count({30, 10}));
  for (int x = 0; x <= 30; ++x) {
    int n = 0;
    for (int y = 0; y <= 10; ++y) n += static_cast<int>(s.count({x, y}));
    EXPECT_EQ(n, 1) << "column " << x;
  }
}

TEST_F(RasterTest, DrawingIsClippedToTheSurface) {
  platform::SetLineStyle(g, LineStyle::Solid, 3);
  platform::Line(g, 0, 100, 640, 100);  // one pixel past the right edge
  platform::Line(g, -20, 0, -20, 349);
  platform::Line(g, 0, 349, 639, 349);
  EXPECT_EQ(platform::PixelAt(g, 639, 100), 15);
  EXPECT_EQ(platform::PixelAt(g, 0, 99), 15);
  EXPECT_EQ(platform::PixelAt(g, 639, 348), 15);
  // The line at y = 100 keeps rows 99 to 101. The one at y = 349 keeps 348 and 349, as row 350 is
  // outside. The line at x = -20 adds nothing even with its thickness, so 1920 + 1280 = 3200
  // pixels remain.
  EXPECT_EQ(SetPixels(g).size(), 640u * 3 + 640u * 2);
  EXPECT_EQ(platform::PixelAt(g, 640, 100), 0);  // outside reads as background
}

// The list of written texts is emptied together with the pixels, so it keeps describing what is on
// the surface.
TEST_F(RasterTest, ClearBlackensEverythingAndMovesTheCurrentPointHome) {
  platform::Line(g, 0, 0, 100, 100);
  platform::OutTextXY(g, 10, 10, "X");
  platform::MoveTo(g, 300, 200);
  platform::ClearSurface(g);
  EXPECT_TRUE(SetPixels(g).empty());
  EXPECT_TRUE(g.texts.empty());
  EXPECT_EQ(g.currentX, 0);
  EXPECT_EQ(g.currentY, 0);
}

TEST_F(RasterTest, FilledPolygonHasItsInteriorInTheFillAndItsOutlineInTheColour) {
  const GraphicsPoint box[] = {{10, 10}, {30, 10}, {30, 20}, {10, 20}};
  platform::SetFill(g, 8);
  platform::FillPolygon(g, box);
  // The scan runs 5 pixels past the box on each side to catch fill that spills over the outline.
  for (int y = 5; y <= 25; ++y) {
    for (int x = 5; x <= 35; ++x) {
      const bool edge = (x == 10 || x == 30) ? (y >= 10 && y <= 20) : ((y == 10 || y == 20) && x >= 10 && x <= 30);
      const bool inside = x > 10 && x < 30 && y > 10 && y < 20;
      // The edge is tested first because the outline is drawn over the fill; corners count as
      // outline.
      EXPECT_EQ(platform::PixelAt(g, x, y), edge ? 15 : inside ? 8 : 0) << x << "," << y;
    }
  }
}

TEST_F(RasterTest, NonConvexPolygonLeavesItsNotchEmpty) {
  // The UAL's outline: a trapezoid with a notch between its legs.
  const GraphicsPoint ual[] = {{120, 190}, {160, 190}, {200, 240}, {160, 240}, {140, 220}, {120, 240}, {80, 240}};
  // At y = 235 the sides cross at about x = 84, 125, 155 and 196, so 100 and 180 lie in the legs
  // and 140 between them. At y = 195 the left side is at x = 116, which puts 100 outside.
  platform::FillPolygon(g, ual);
  EXPECT_EQ(platform::PixelAt(g, 140, 200), 8);  // body
  EXPECT_EQ(platform::PixelAt(g, 100, 235), 8);  // left leg
  EXPECT_EQ(platform::PixelAt(g, 180, 235), 8);  // right leg
  EXPECT_EQ(platform::PixelAt(g, 140, 235), 0);  // notch
  EXPECT_EQ(platform::PixelAt(g, 140, 220), 15);  // notch apex on the outline
  EXPECT_EQ(platform::PixelAt(g, 100, 195), 0);  // outside the slanted side
}

TEST_F(RasterTest, ThickOutlineOfAFilledFigureCoversTheOldInterior) {
  const GraphicsPoint box[] = {{120, 140}, {160, 140}, {160, 160}, {120, 160}};
  platform::FillPolygon(g, box);
  platform::OutTextXY(g, 124, 148, "7777");
  platform::SetLineStyle(g, LineStyle::Solid, 3);
  platform::FillPolygon(g, box);
  // The thick outline reaches one pixel inward, to 121 and 141, so the interior starts at 122 and
  // 142. ASSERT stops at the first wrong pixel instead of reporting up to 629.
  for (int y = 142; y <= 158; ++y)
    for (int x = 122; x <= 158; ++x) ASSERT_EQ(platform::PixelAt(g, x, y), 8) << x << "," << y;
  for (int d = -1; d <= 1; ++d) {
    EXPECT_EQ(platform::PixelAt(g, 140, 140 + d), 15);
    EXPECT_EQ(platform::PixelAt(g, 120 + d, 150), 15);
  }
}

// The pixels a glyph sets in a cell, by the rule of each direction.
PixelSet GlyphPixels(uint8_t ch, int cellLeft, int cellTop, bool turned) {
  PixelSet s;
  // Each row is a byte whose bit 7 is the leftmost pixel, hence the shift by 7 - c.
  const auto& rows = platform::Glyph(ch);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c)
      if ((rows[static_cast<size_t>(r)] >> (7 - c)) & 1) {
        // Turning sends row r to column r and column c to row 7 - c. The glyph's top left pixel
        // lands at the bottom left of the cell, so its top faces left.
        s.insert(turned ? std::pair{cellLeft + r, cellTop + 7 - c} : std::pair{cellLeft + c, cellTop + r});
      }
  return s;
}

TEST_F(RasterTest, HorizontalTextFillsCellsRightOfThePointAndMovesIt) {
  platform::MoveTo(g, 100, 50);
  platform::OutText(g, "AB");
  EXPECT_EQ(SetPixels(g), Union({GlyphPixels('A', 100, 50, false), GlyphPixels('B', 108, 50, false)}));
  // Two cells of 8 pixels move the point from 100 to 116, where the next OutText begins.
  EXPECT_EQ(g.currentX, 116);
  EXPECT_EQ(g.currentY, 50);
  platform::OutText(g, "C");
  EXPECT_TRUE(SetPixels(g).count(*GlyphPixels('C', 116, 50, false).begin()));
}

TEST_F(RasterTest, VerticalTextReadsUpwardInTheColumnEndingAtItsPointAndStaysPut) {
  // The point is the top right corner of the text. The column spans x = 229 - 7 = 222 to 229, and
  // four characters take 32 rows from 144 to 175, the first one in the cell at 144 + 3 * 8 = 168.
  platform::MoveTo(g, 229, 144);
  platform::SetTextDirection(g, TextDirection::Vertical);
  platform::OutText(g, "incp");
  // First character at the bottom, each glyph turned so its top faces left.
  const PixelSet expected = Union({GlyphPixels('i', 222, 168, true), GlyphPixels('n', 222, 160, true),
                                   GlyphPixels('c', 222, 152, true), GlyphPixels('p', 222, 144, true)});
  EXPECT_EQ(SetPixels(g), expected);
  for (const auto& [x, y] : SetPixels(g)) {
    EXPECT_GE(x, 222);
    EXPECT_LE(x, 229);
    EXPECT_GE(y, 144);
    EXPECT_LT(y, 176);
  }
  EXPECT_EQ(g.currentX, 229);
  EXPECT_EQ(g.currentY, 144);
}

TEST_F(RasterTest, TextsAreKeptWithWhereAndHowTheyWereWritten) {
  platform::OutTextXY(g, 5, 335, "ESTADO : ");
  platform::SetTextDirection(g, TextDirection::Vertical);
  platform::OutTextXY(g, 425, 7, "001");
  // Each call adds one entry, in order, with the direction in force when it was made.
  ASSERT_EQ(g.texts.size(), 2u);
  EXPECT_EQ(g.texts[0].cp437, "ESTADO : ");
  EXPECT_EQ(g.texts[1].direction, TextDirection::Vertical);
  EXPECT_EQ(g.texts[1].x, 425);
}

// Counts the set pixels in rows r0 to r1 and columns c0 to c1, the upper bounds excluded, so 0 to
// 4 and 4 to 8 split a glyph into halves without overlap.
int Ink(const std::array<uint8_t, 8>& glyph, int r0, int r1, int c0, int c1) {
  int n = 0;
  for (int r = r0; r < r1; ++r)
    for (int c = c0; c < c1; ++c) n += (glyph[static_cast<size_t>(r)] >> (7 - c)) & 1;
  return n;
}

// The head of an arrow has more pixels than its shaft, so the half it points to must hold more
// ink.
TEST(FontTest, ArrowGlyphsPointTheirWay) {
  const auto& up = platform::Glyph(24);
  const auto& down = platform::Glyph(25);
  const auto& right = platform::Glyph(26);
  const auto& left = platform::Glyph(27);
  EXPECT_GT(Ink(up, 0, 4, 0, 8), Ink(up, 4, 8, 0, 8));
  EXPECT_GT(Ink(down, 4, 8, 0, 8), Ink(down, 0, 4, 0, 8));
  EXPECT_GT(Ink(right, 0, 8, 4, 8), Ink(right, 0, 8, 0, 4));
  EXPECT_GT(Ink(left, 0, 8, 0, 4), Ink(left, 0, 8, 4, 8));
}

TEST(FontTest, GlyphsFollowTheCodePage) {
  EXPECT_EQ(platform::Glyph(' '), (std::array<uint8_t, 8>{}));
  // ó (162) is an o with an accent above it.
  const auto& o = platform::Glyph('o');
  const auto& oAcute = platform::Glyph(162);
  // The plain letter leaves its top two rows blank, so any ink there in 162 is the accent.
  EXPECT_EQ(Ink(o, 0, 2, 0, 8), 0);
  EXPECT_GT(Ink(oAcute, 0, 2, 0, 8), 0);
  // Every character the drawing writes has a glyph of its own.
  const std::string used = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789<>-/:.\x18\x19\x1a\x1b\xa2";
  std::set<std::array<uint8_t, 8>> distinct;
  for (char c : used) {
    EXPECT_NE(platform::Glyph(static_cast<uint8_t>(c)), (std::array<uint8_t, 8>{})) << static_cast<int>(c);
    distinct.insert(platform::Glyph(static_cast<uint8_t>(c)));
  }
  // Equal sizes mean that no two characters share a glyph. The string must not repeat a character,
  // or the set would be smaller even with a correct font.
  EXPECT_EQ(distinct.size(), used.size());
}

TEST_F(RasterTest, ScalingRepeatsPixelsAndShrinkingKeepsThinLines) {
  // The odd column and row matter: shrinking by taking every second pixel from 0 would miss both
  // lines.
  platform::Line(g, 101, 0, 101, 349);
  platform::Line(g, 0, 7, 639, 7);
  const platform::RgbImage big = platform::ScaleSurface(g, 1280, 700);
  auto at = [](const platform::RgbImage& im, int x, int y) { return im.rgb[(static_cast<size_t>(y) * im.width + x) * 3]; };
  // At twice the size, column 101 becomes 202 and 203, and row 7 becomes 14 and 15.
  EXPECT_EQ(at(big, 202, 300), 0xFF);
  EXPECT_EQ(at(big, 203, 300), 0xFF);
  EXPECT_EQ(at(big, 204, 300), 0x00);
  EXPECT_EQ(at(big, 500, 14), 0xFF);
  EXPECT_EQ(at(big, 500, 16), 0x00);
  const platform::RgbImage small = platform::ScaleSurface(g, 320, 175);
  int columnsLit = 0;
  for (int x = 0; x < 320; ++x) columnsLit += at(small, x, 100) != 0;
  // The line survives at half size in column 101 / 2 = 50 and is not widened into a neighbour.
  EXPECT_EQ(columnsLit, 1);
  EXPECT_EQ(at(small, 50, 100), 0xFF);
  EXPECT_EQ(at(small, 200, 3), 0xFF);
}

// The base picture is 640 x 350, kept also for an empty area. An area of 1920 x 1080 takes factor
// 3, while 1279 x 699 just misses 2 and stays at 1. Shrunk sizes round down: 600 wide gives 600 *
// 350 / 640 = 328.1, so 328.
TEST(FitTest, WholeFactorsWhenTheyFitElseShrunkInProportion) {
  struct Case {
    int areaWidth, areaHeight, width, height;
  } cases[] = {
      {0, 0, 640, 350},       {640, 0, 640, 350},     {640, 350, 640, 350},   {1279, 699, 640, 350},
      {1280, 700, 1280, 700}, {1300, 1000, 1280, 700}, {1920, 1080, 1920, 1050}, {600, 400, 600, 328},
      {640, 300, 548, 300},
  };
  for (const Case& c : cases) {
    int w = 0, h = 0;
    platform::FitPicture(c.areaWidth, c.areaHeight, w, h);
    EXPECT_EQ(w, c.width) << c.areaWidth << "x" << c.areaHeight;
    EXPECT_EQ(h, c.height) << c.areaWidth << "x" << c.areaHeight;
  }
}

TEST_F(RasterTest, PngFileHoldsTheSurfacePixelForPixel) {
  testing_support::ScratchDir dir;
  platform::FillPolygon(g, std::array<GraphicsPoint, 3>{{{10, 10}, {200, 30}, {50, 300}}});
  platform::OutTextXY(g, 300, 300, "RI");
  ASSERT_EQ(platform::WriteSurfacePng(dir / "s.png", g), platform::kIoOk);
  platform::RgbImage back;
  ASSERT_EQ(platform::ReadPngFile(dir / "s.png", back), platform::kIoOk);
  const platform::RgbImage expected = platform::SurfaceRgb(g);
  EXPECT_EQ(back.width, 640);
  EXPECT_EQ(back.height, 350);
  // Comparing inside EXPECT_TRUE keeps a failure from printing the contents of two 672,000-byte
  // buffers.
  EXPECT_TRUE(back.rgb == expected.rgb);
}

TEST_F(RasterTest, PngErrorsAreResultCodes) {
  testing_support::ScratchDir dir;
  EXPECT_EQ(platform::WriteSurfacePng(dir / "missing/s.png", g), platform::kIoFileNotFound);
  platform::RgbImage back;
  EXPECT_EQ(platform::ReadPngFile(dir / "none.png", back), platform::kIoFileNotFound);
  testing_support::WriteBytes(dir.path / "bad.png", "not a png");
  // A file that opens but is no PNG must fail; which code it gives is left open.
  EXPECT_NE(platform::ReadPngFile(dir / "bad.png", back), platform::kIoOk);
}

}  // namespace
