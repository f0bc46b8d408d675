// The data path picture readable where it is shown in a terminal: in braille text, thick and
// thin paths told apart without colour and every label whole and apart; in sixel on a small
// text area, every label still recognisable against the font.
#include <gtest/gtest.h>
#include <sixel/sixel.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "datapath/drawing.h"
#include "datapath/replay.h"
#include "platform/model/cp437.h"
#include "platform/presenters/presenter_braille.h"
#include "platform/presenters/presenter_output.h"
#include "platform/presenters/presenter_sixel.h"
#include "tests/datapath/picture_check.h"

namespace {

using picture_check::Executed;
using Setup = picture_check::Setup;

// One instruction of each operation, BZ both ways, from an address whose digits all differ.
std::vector<Setup> EveryOperation() {
  using machine::MakeInstruction;
  return {
      {.cp = 0123, .cell = MakeInstruction(machine::kST, 0456), .ac = 01234},
      {.cp = 0123, .cell = MakeInstruction(machine::kLD, 0456), .ac = 01234, .operand = 05670},
      {.cp = 0123, .cell = MakeInstruction(machine::kADD, 0456), .ac = 01234, .operand = 05670},
      {.cp = 0123, .cell = MakeInstruction(machine::kBR, 0456), .ac = 01234},
      {.cp = 0123, .cell = MakeInstruction(machine::kBZ, 0456), .ac = 0, .z = true},
      {.cp = 0123, .cell = MakeInstruction(machine::kBZ, 0456), .ac = 01234, .z = false},
      {.cp = 0123, .cell = MakeInstruction(machine::kCLR, 0456), .ac = 01234},
      {.cp = 0123, .cell = MakeInstruction(machine::kDEC, 0456), .ac = 01234},
      {.cp = 0777, .cell = MakeInstruction(machine::kHALT, 0), .ac = 01234},
  };
}

// Each phase of the instruction as the view shows it, prompt included.
std::vector<platform::GraphicsSurface> Phases(const Setup& s) {
  const machine::MachineState m = Executed(s);
  std::vector<platform::GraphicsSurface> out;
  for (const datapath::ReplayPhase& p : datapath::ReplayPhases(m, m.OpCode)) {
    platform::GraphicsSurface g;
    datapath::DrawDataPath(g);
    datapath::DrawPhase(g, p, m.OpCode);
    datapath::ShowNextCyclePrompt(g);
    out.push_back(g);
  }
  return out;
}

// ---- braille ----

std::string Utf8(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) platform::AppendUtf8(out, c);
  return out;
}

bool IsBraille(char32_t c) { return c >= 0x2800 && c <= 0x28FF; }
bool IsArrow(char32_t c) { return c == U'↑' || c == U'↓' || c == U'→' || c == U'←'; }

// Cells of a row (as plain text shows them) whose dots fill two whole dot rows of the cell:
// the two lower rows, or the two upper ones.
int DoubleDotRows(const std::u32string& row) {
  int n = 0;
  for (char32_t c : row) {
    if (!IsBraille(c)) continue;
    const unsigned bits = c - 0x2800;
    if ((bits & 0xE4) == 0xE4 || (bits & 0x1B) == 0x1B) ++n;
  }
  return n;
}

TEST(BrailleLegibility, ActivePathsAreThickerInPlainText) {
  // LD: "Antes ejecución." has every path thin; "Fin ciclo Io" has BUS C and BUS D active.
  const std::vector<platform::GraphicsSurface> phases = Phases(EveryOperation()[1]);
  const platform::TextOverlay before = platform::RenderBraille(phases[0]);
  const platform::TextOverlay io = platform::RenderBraille(phases[1]);
  struct Bus {
    const char* name;
    int row;      // BUS D at y 320, BUS C (dotted) at y 100
    int columns;  // BUS C left of the address lines, which are always thick
    int atLeast;  // cells of two dot rows when active
  } buses[] = {{"BUS D", 22, 80, 60}, {"BUS C", 7, 45, 12}};
  for (const Bus& b : buses) {
    const std::u32string thin = platform::OverlayRow(before, b.row).substr(0, static_cast<size_t>(b.columns));
    const std::u32string thick = platform::OverlayRow(io, b.row).substr(0, static_cast<size_t>(b.columns));
    EXPECT_EQ(DoubleDotRows(thin), 0) << b.name << " thin: " << Utf8(thin);
    EXPECT_GE(DoubleDotRows(thick), b.atLeast) << b.name << " thick: " << Utf8(thick);
  }
  EXPECT_NE(Utf8(platform::OverlayRow(io, 22)).find(" BUS D "), std::string::npos);
  // BUS A stays thin in Io and is thick in ST's I1.
  const platform::TextOverlay i1 = platform::RenderBraille(Phases(EveryOperation()[0])[2]);
  EXPECT_EQ(DoubleDotRows(platform::OverlayRow(io, 1).substr(0, 48)), 0) << Utf8(platform::OverlayRow(io, 1));
  EXPECT_GE(DoubleDotRows(platform::OverlayRow(i1, 1).substr(0, 48)), 40) << Utf8(platform::OverlayRow(i1, 1));
}

// The texts of the picture as one reads them: a horizontal text that goes on where the one
// before it ends (a label and its value) is one; arrowheads are no text.
std::vector<platform::SurfaceText> Words(const platform::GraphicsSurface& g) {
  std::vector<platform::SurfaceText> out;
  for (const platform::SurfaceText& t : g.texts) {
    if (t.cp437.size() == 1 && static_cast<uint8_t>(t.cp437[0]) >= 24 && static_cast<uint8_t>(t.cp437[0]) <= 27) continue;
    if (!out.empty() && t.direction == platform::TextDirection::Horizontal &&
        out.back().direction == platform::TextDirection::Horizontal && out.back().y == t.y &&
        out.back().x + 8 * static_cast<int>(out.back().cp437.size()) == t.x) {
      out.back().cp437 += t.cp437;
      continue;
    }
    out.push_back(t);
  }
  return out;
}

// What the overlay shows from (column, row) on, `n` cells rightward or downward.
std::u32string Read(const platform::TextOverlay& o, int column, int row, size_t n, bool down) {
  std::u32string s;
  for (size_t i = 0; i < n; ++i) {
    const int c = column + (down ? 0 : static_cast<int>(i));
    const int r = row + (down ? static_cast<int>(i) : 0);
    if (c < 0 || c >= o.columns || r < 0 || r >= o.rows) return s;
    s += o.At(c, r).glyph;
  }
  return s;
}

TEST(BrailleLegibility, EveryLabelAndValueIsWholeAndApart) {
  for (const picture_check::Setup& s : EveryOperation()) {
    const std::vector<platform::GraphicsSurface> phases = Phases(s);
    for (size_t p = 0; p < phases.size(); ++p) {
      const std::string where = "operation " + std::to_string(machine::OpCodeOf(s.cell)) + " phase " + std::to_string(p);
      const platform::TextOverlay o = platform::RenderBraille(phases[p]);
      ASSERT_EQ(o.columns, 80);
      ASSERT_EQ(o.rows, 25);
      // Each word of the picture somewhere in the overlay, read in its direction.
      for (const platform::SurfaceText& w : Words(phases[p])) {
        std::u32string glyphs;
        for (char ch : w.cp437) glyphs += platform::Cp437ToUnicode(static_cast<uint8_t>(ch));
        const bool down = w.direction == platform::TextDirection::Vertical;
        bool found = false;
        for (const platform::PlacedText& t : o.texts) {
          if (t.vertical != down) continue;
          const size_t at = t.glyphs.find(glyphs);
          if (at == std::u32string::npos) continue;
          const int c = t.column + (down ? 0 : static_cast<int>(at));
          const int r = t.row + (down ? static_cast<int>(at) : 0);
          found = found || Read(o, c, r, glyphs.size(), down) == glyphs;
        }
        EXPECT_TRUE(found) << where << ": \"" << Utf8(glyphs) << "\" is not whole";
      }
      // No cell holds two texts; a word has a blank (or an arrowhead) before and after it in
      // its reading direction, and beside it only upright names that line up with it.
      std::vector<int> owner(static_cast<size_t>(o.columns * o.rows), -1);
      for (size_t i = 0; i < o.texts.size(); ++i) {
        const platform::PlacedText& t = o.texts[i];
        for (size_t k = 0; k < t.glyphs.size(); ++k) {
          const int c = t.column + (t.vertical ? 0 : static_cast<int>(k));
          const int r = t.row + (t.vertical ? static_cast<int>(k) : 0);
          int& cell = owner[static_cast<size_t>(r * o.columns + c)];
          EXPECT_EQ(cell, -1) << where << ": \"" << Utf8(t.glyphs) << "\" over \"" << Utf8(o.texts[static_cast<size_t>(cell)].glyphs) << "\"";
          cell = static_cast<int>(i);
        }
      }
      for (size_t i = 0; i < o.texts.size(); ++i) {
        const platform::PlacedText& t = o.texts[i];
        if (t.arrowhead) continue;
        const int n = static_cast<int>(t.glyphs.size());
        const int ends[2][2] = {{t.vertical ? t.column : t.column - 1, t.vertical ? t.row - 1 : t.row},
                                {t.vertical ? t.column : t.column + n, t.vertical ? t.row + n : t.row}};
        for (const auto& e : ends) {
          if (e[0] < 0 || e[0] >= o.columns || e[1] < 0 || e[1] >= o.rows) continue;
          const char32_t g = o.At(e[0], e[1]).glyph;
          EXPECT_TRUE(g == U' ' || IsArrow(g)) << where << ": \"" << Utf8(t.glyphs) << "\" runs into \"" << Utf8(std::u32string(1, g)) << "\"";
        }
        for (int k = 0; k < n; ++k) {
          for (const int side : {-1, 1}) {
            const int c = t.column + (t.vertical ? side : (side < 0 ? -1 : n));
            const int r = t.row + (t.vertical ? k : 0);
            if (c < 0 || c >= o.columns) continue;
            const int other = owner[static_cast<size_t>(r * o.columns + c)];
            if (other < 0 || o.texts[static_cast<size_t>(other)].arrowhead) continue;
            const platform::PlacedText& u = o.texts[static_cast<size_t>(other)];
            const bool linedUp = t.vertical && u.vertical &&
                                 (t.row == u.row || t.row + n == u.row + static_cast<int>(u.glyphs.size()));
            EXPECT_TRUE(linedUp) << where << ": \"" << Utf8(t.glyphs) << "\" beside \"" << Utf8(u.glyphs) << "\"";
          }
        }
      }
    }
  }
}

// ---- sixel on a small text area ----

// A picture as grey levels 0-255.
struct Grey {
  int width = 0, height = 0;
  std::vector<double> level;
  double At(int x, int y) const { return level[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

Grey DecodeSixelGrey(const std::string& sixel) {
  unsigned char* pixels = nullptr;
  unsigned char* palette = nullptr;
  int width = 0, height = 0, colours = 0;
  std::string bytes = sixel;
  Grey out;
  if (SIXEL_FAILED(sixel_decode_raw(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size()),
                                    &pixels, &width, &height, &palette, &colours, nullptr))) {
    return out;
  }
  out.width = width;
  out.height = height;
  for (size_t i = 0; i < static_cast<size_t>(width) * static_cast<size_t>(height); ++i) {
    const unsigned char* c = palette + static_cast<size_t>(pixels[i]) * 3;
    out.level.push_back((c[0] + c[1] + c[2]) / 3.0);
  }
  std::free(pixels);
  std::free(palette);
  return out;
}

// What an eye would see of the surface at width x height: every picture pixel the mean of the
// surface pixels under it, each by the part of it that is covered.
double Seen(const std::vector<double>& surface, int width, int height, int x, int y) {
  const double sx = 640.0 / width, sy = 350.0 / height;
  double sum = 0;
  for (int py = static_cast<int>(y * sy); py < 350 && py < (y + 1) * sy; ++py) {
    const double wy = std::min((y + 1) * sy, py + 1.0) - std::max(y * sy, static_cast<double>(py));
    for (int px = static_cast<int>(x * sx); px < 640 && px < (x + 1) * sx; ++px) {
      const double wx = std::min((x + 1) * sx, px + 1.0) - std::max(x * sx, static_cast<double>(px));
      sum += wx * wy * surface[static_cast<size_t>(py) * 640 + static_cast<size_t>(px)];
    }
  }
  return sum / (sx * sy);
}

// The surface pixel of ink `r`, `c` of character `i` of a text at (x, y), as the font lays it.
void InkPixel(const platform::SurfaceText& t, int i, int r, int c, int& px, int& py) {
  const int n = static_cast<int>(t.cp437.size());
  if (t.direction == platform::TextDirection::Horizontal) {
    px = t.x + 8 * i + c;
    py = t.y + r;
  } else {
    px = t.x - 7 + r;
    py = t.y + 8 * (n - 1 - i) + 7 - c;
  }
}

// Recognises each character of each text of the picture in the decoded image: among every
// glyph the font has for letters, digits, signs and arrows, the one whose picture (the surface
// with that glyph in the character's cell, seen at the decoded size) lies nearest must be the
// character itself, and clearly: the next nearest at least twice as far.
std::vector<std::string> Unreadable(const platform::GraphicsSurface& g, const Grey& decoded) {
  std::vector<double> surface(static_cast<size_t>(platform::kGraphicsPixels));
  for (size_t i = 0; i < surface.size(); ++i) {
    const platform::Rgb c = platform::PaletteColour(g.pixels[i]);
    surface[i] = (c.r + c.g + c.b) / 3.0;
  }
  std::vector<uint8_t> candidates = {24, 25, 26, 27, 162};
  for (int c = 33; c < 127; ++c) candidates.push_back(static_cast<uint8_t>(c));
  const std::vector<double> original = surface;
  std::vector<std::string> out;
  for (const platform::SurfaceText& t : g.texts) {
    for (int i = 0; i < static_cast<int>(t.cp437.size()); ++i) {
      const auto ch = static_cast<uint8_t>(t.cp437[static_cast<size_t>(i)]);
      if (ch == ' ') continue;
      // The cell, and what lies under its ink: the cell's most common other shade.
      int x0 = 640, y0 = 350, x1 = -1, y1 = -1;
      std::vector<double> under;
      for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
          int px = 0, py = 0;
          InkPixel(t, i, r, c, px, py);
          x0 = std::min(x0, px), y0 = std::min(y0, py), x1 = std::max(x1, px), y1 = std::max(y1, py);
          const bool ink = (platform::Glyph(ch)[static_cast<size_t>(r)] >> (7 - c)) & 1;
          if (!ink && px >= 0 && px < 640 && py >= 0 && py < 350) under.push_back(surface[static_cast<size_t>(py) * 640 + static_cast<size_t>(px)]);
        }
      std::sort(under.begin(), under.end());
      const double background = under.empty() ? 0.0 : under[under.size() / 2];
      const int ox0 = std::max(0, x0 * decoded.width / 640), ox1 = std::min(decoded.width - 1, (x1 + 1) * decoded.width / 640);
      const int oy0 = std::max(0, y0 * decoded.height / 350), oy1 = std::min(decoded.height - 1, (y1 + 1) * decoded.height / 350);
      double own = 0, nearestOther = -1;
      uint8_t other = 0;
      for (uint8_t cand : candidates) {
        if (cand != ch && platform::Glyph(cand) == platform::Glyph(ch)) continue;
        std::vector<double>& s = surface;
        for (int r = 0; r < 8; ++r)
          for (int c = 0; c < 8; ++c) {
            int px = 0, py = 0;
            InkPixel(t, i, r, c, px, py);
            if (px < 0 || px >= 640 || py < 0 || py >= 350) continue;
            const bool inkTrue = (platform::Glyph(ch)[static_cast<size_t>(r)] >> (7 - c)) & 1;
            const bool inkCand = (platform::Glyph(cand)[static_cast<size_t>(r)] >> (7 - c)) & 1;
            double& v = s[static_cast<size_t>(py) * 640 + static_cast<size_t>(px)];
            if (inkCand) v = 255;
            else if (inkTrue) v = background;
          }
        double d = 0;
        for (int y = oy0; y <= oy1; ++y)
          for (int x = ox0; x <= ox1; ++x) {
            const double e = decoded.At(x, y) - Seen(s, decoded.width, decoded.height, x, y);
            d += e * e;
          }
        if (cand == ch) own = d;
        else if (nearestOther < 0 || d < nearestOther) nearestOther = d, other = cand;
        // Back as drawn, for the next candidate.
        for (int y = y0; y <= y1; ++y)
          for (int x = x0; x <= x1; ++x)
            if (x >= 0 && x < 640 && y >= 0 && y < 350) s[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)] = original[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)];
      }
      if (!(own * 2 < nearestOther)) {
        out.push_back("'" + std::string(1, static_cast<char>(ch)) + "' of \"" + t.cp437 + "\" looks like '" +
                      std::string(1, static_cast<char>(other)) + "' (" + std::to_string(static_cast<int>(own)) + " against " +
                      std::to_string(static_cast<int>(nearestOther)) + ")");
      }
    }
  }
  return out;
}

struct Recorded {
  std::vector<std::string> writes;
  int width = 0, height = 0, columns = 80, rows = 25;
};
Recorded gRecorded;
platform::PictureTerminal Recorder() {
  platform::PictureTerminal t;
  t.suspend = [] {};
  t.write = [](std::string_view b) { gRecorded.writes.emplace_back(b); };
  t.resume = [] {};
  t.pixelSize = [](int& w, int& h) { w = gRecorded.width, h = gRecorded.height; };
  t.cellSize = [](int& c, int& r) { c = gRecorded.columns, r = gRecorded.rows; };
  return t;
}

class SixelLegibility : public ::testing::Test {
 protected:
  void SetUp() override {
    gRecorded = Recorded{};
    platform::SetPictureTerminal(Recorder());
  }
  void TearDown() override { platform::SetPictureTerminal(platform::RealPictureTerminal()); }
  // What the sixel presenter sends for the picture on a text area of width x height pixels.
  static std::string Shown(const platform::GraphicsSurface& g, int width, int height) {
    gRecorded.width = width;
    gRecorded.height = height;
    gRecorded.writes.clear();
    platform::SixelPresenter().show(g);
    return gRecorded.writes.empty() ? std::string() : gRecorded.writes.back();
  }
};

TEST_F(SixelLegibility, EveryLabelReadsOnTheTextAreaOfADefaultXterm) {
  // 80 x 25 cells of xterm's default 6 x 13 font.
  for (const picture_check::Setup& s : {EveryOperation()[0], EveryOperation()[2]}) {
    const std::vector<platform::GraphicsSurface> phases = Phases(s);
    for (size_t p = 0; p < phases.size(); ++p) {
      const std::string bytes = Shown(phases[p], 484, 329);
      const size_t start = bytes.find("\x1bP"), end = bytes.find("\x1b\\");
      ASSERT_NE(end, std::string::npos);
      const Grey decoded = DecodeSixelGrey(bytes.substr(start, end + 2 - start));
      ASSERT_EQ(decoded.width, 484);
      ASSERT_LE(decoded.height, 329 - 13);  // the bottom text row stays free
      ASSERT_GE(decoded.height, 260);
      const std::vector<std::string> unreadable = Unreadable(phases[p], decoded);
      std::string list;
      for (const std::string& u : unreadable) list += "\n  " + u;
      EXPECT_TRUE(unreadable.empty()) << "operation " << machine::OpCodeOf(s.cell) << " phase " << p << ":" << list;
    }
  }
}

TEST_F(SixelLegibility, AShrunkPictureSaysALargerWindowShowsItWhole) {
  const platform::GraphicsSurface g = Phases(EveryOperation()[1])[1];
  struct Case {
    int width, height;
    bool shrunk;
  } cases[] = {{484, 329, true}, {644, 380, false}, {1280, 720, false}};
  for (const Case& c : cases) {
    const std::string bytes = Shown(g, c.width, c.height);
    const size_t notice = bytes.find(platform::kShrunkPictureNotice);
    EXPECT_EQ(notice != std::string::npos, c.shrunk) << c.width << "x" << c.height;
    // On the last row, after the picture.
    if (c.shrunk) {
      EXPECT_EQ(bytes.substr(notice - 11, 11), "\x1b[25;1H\x1b[0m");
      EXPECT_GT(notice, bytes.find("\x1b\\"));
    }
  }
  // Never more colour registers than a VT340 has.
  const platform::SixelImage small = platform::SixelPicture(g, 484, 264);
  EXPECT_LE(small.registers.size(), static_cast<size_t>(platform::kSixelRegisters));
}

}  // namespace
