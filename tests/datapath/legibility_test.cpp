// The data path picture readable where it is shown in a terminal: in braille text, thick and
// thin paths told apart without colour and every label whole and apart; in sixel on a small
// text area, every label still recognisable against the font.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datapath/drawing.h"
#include "datapath/replay.h"
#include "platform/cp437.h"
#include "platform/presenter_braille.h"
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

}  // namespace
