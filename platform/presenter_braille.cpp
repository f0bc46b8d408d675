// The braille presenter: the surface reduced to cells of 2 x 4 dots and written over the text page.
#include "platform/presenter_braille.h"

#include <algorithm>
#include <cmath>

#include "platform/cp437.h"
#include "platform/presenter_output.h"

namespace platform {
namespace {

// Reduces a graphics surface to a grid of text cells, sets braille dots where line pixels fall,
// lays the surface's texts over them and turns the grid into one string of escape sequences.
// RenderBraille builds the grid and OverlayBytes serialises it; showing a picture does both and
// writes the result to the current picture terminal. Opening suspends the text page before
// anything is drawn, and closing clears the screen before the page is resumed.
constexpr char32_t kBrailleBlank = 0x2800;
// Bit of each dot, by dot row (0-3) and column (0-1).
constexpr uint8_t kDotBit[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};

// Characters outside the grid are skipped one by one, so a text that crosses an edge keeps its
// visible part. The whole cell is replaced: dots and high intensity under a character are lost.
void PutText(TextOverlay& o, int column, int row, char32_t glyph) {
  if (column < 0 || column >= o.columns || row < 0 || row >= o.rows) return;
  o.cells[static_cast<size_t>(row) * static_cast<size_t>(o.columns) + static_cast<size_t>(column)] = {glyph, false};
}

}  // namespace

TextOverlay RenderBraille(const GraphicsSurface& g, int columns, int rows) {
  TextOverlay o;
  o.columns = columns;
  o.rows = rows;
  o.cells.assign(static_cast<size_t>(columns) * static_cast<size_t>(rows), OverlayCell{});
  const int dotColumns = columns * 2;
  const int dotRows = rows * 4;
  for (int dy = 0; dy < dotRows; ++dy) {
    const int ya = dy * kGraphicsHeight / dotRows;
    // At least one pixel row per dot, even when there are more dots than pixels. Were 350 pixel
    // rows spread over 100 dot rows, dot row 1 would cover pixel rows 3 to 6.
    const int yb = std::max(ya + 1, (dy + 1) * kGraphicsHeight / dotRows);
    for (int dx = 0; dx < dotColumns; ++dx) {
      const int xa = dx * kGraphicsWidth / dotColumns;
      const int xb = std::max(xa + 1, (dx + 1) * kGraphicsWidth / dotColumns);
      bool solid = false;
      bool dotted = false;
      bool thick = false;
      for (int y = ya; y < yb; ++y) {
        for (int x = xa; x < xb; ++x) {
          const uint8_t m = MarkAt(g, x, y);
          // Text pixels are left out because the texts are written as characters further down.
          if ((m & kMarkLine) == 0 || (m & kMarkText) != 0 || PixelAt(g, x, y) == 0) continue;
          if ((m & kMarkDotted) != 0) dotted = true; else solid = true;
          thick = thick || (m & kMarkThick) != 0;
        }
      }
      // Dotted lines light only dots of even dx + dy, so horizontal and vertical ones both
      // alternate; a solid pixel in the same block overrides that.
      const bool on = solid || (dotted && (dx + dy) % 2 == 0);
      if (!on) continue;
      OverlayCell& cell = o.cells[static_cast<size_t>(dy / 4) * static_cast<size_t>(columns) + static_cast<size_t>(dx / 2)];
      // The dot bits only form a braille character on top of U+2800, so the space has to go first.
      // Dots at top left and bottom right give 0x2800 | 0x01 | 0x80 = 0x2881.
      if (cell.glyph == U' ') cell.glyph = kBrailleBlank;
      cell.glyph |= kDotBit[dy % 4][dx % 2];
      cell.bright = cell.bright || thick;
    }
  }
  // Texts over the dots, nearest cell first.
  for (const SurfaceText& t : g.texts) {
    const int n = static_cast<int>(t.cp437.size());
    if (t.direction == TextDirection::Horizontal) {
      const int row = (t.y + kGlyphSize / 2) * rows / kGraphicsHeight;
      const int column = (t.x + kGlyphSize / 2) * columns / kGraphicsWidth;
      for (int i = 0; i < n; ++i) PutText(o, column + i, row, Cp437ToUnicode(static_cast<uint8_t>(t.cp437[static_cast<size_t>(i)])));
    } else {
      const int column = (t.x - kGlyphSize / 2 + 1) * columns / kGraphicsWidth;
      const double centreRow = (t.y + kGlyphSize * n / 2.0) * rows / kGraphicsHeight;
      // Four characters centred on row 10.0 give floor(8.5) = 8 and fill rows 8 to 11. floor also
      // rounds a negative start downward, where a plain cast would go towards zero.
      const int top = static_cast<int>(std::floor(centreRow - n / 2.0 + 0.5));
      for (int i = 0; i < n; ++i) PutText(o, column, top + i, Cp437ToUnicode(static_cast<uint8_t>(t.cp437[static_cast<size_t>(i)])));
    }
  }
  return o;
}

std::u32string OverlayRow(const TextOverlay& overlay, int row) {
  std::u32string s;
  for (int c = 0; c < overlay.columns; ++c) s += overlay.At(c, row).glyph;
  return s;
}

std::string OverlayBytes(const TextOverlay& overlay) {
  static constexpr const char* kNormal = "\x1b[0;37;40m";
  static constexpr const char* kBright = "\x1b[0;1;37;40m";
  std::string out;
  for (int r = 0; r < overlay.rows; ++r) {
    // Terminal rows count from 1. Positioning each row avoids newlines, which could scroll the
    // screen.
    out += "\x1b[" + std::to_string(r + 1) + ";1H";
    bool bright = false;
    out += kNormal;
    for (int c = 0; c < overlay.columns; ++c) {
      const OverlayCell& cell = overlay.At(c, r);
      if (cell.bright != bright) {
        bright = cell.bright;
        out += bright ? kBright : kNormal;
      }
      AppendUtf8(out, cell.glyph);
    }
  }
  out += "\x1b[0m";
  return out;
}

namespace {

void BrailleOpen() {
  const PictureTerminal& t = CurrentPictureTerminal();
  t.suspend();
  t.write("\x1b[0m\x1b[2J");
}

// Every cell is sent, blanks included, so a new picture overwrites the previous one without a
// clear.
void BrailleShow(const GraphicsSurface& g) { CurrentPictureTerminal().write(OverlayBytes(RenderBraille(g))); }

void BrailleClose() {
  const PictureTerminal& t = CurrentPictureTerminal();
  t.write("\x1b[0m\x1b[2J");
  t.resume();
}

}  // namespace

GraphicsPresenter BraillePresenter() {
  GraphicsPresenter p;
  p.name = "braille";
  p.open = BrailleOpen;
  p.show = BrailleShow;
  p.readKey = [] { return ReadKey(); };
  p.close = BrailleClose;
  return p;
}

}  // namespace platform
