// Braille rendering: the surface reduced to cells of 2 x 4 dots and written over the text page.
#include "platform/model/braille.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "platform/model/cp437.h"

namespace platform {
namespace {

// The code point of the empty braille pattern. Each dot adds one bit to its low 8 bits, so the
// dots of a cell can be ORed in in any order.
constexpr char32_t kBrailleBlank = 0x2800;
// Bit of each dot, by dot row (0-3) and column (0-1).
constexpr uint8_t kDotBit[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};

// Codes 24 to 27 are the four arrows of code page 437. Only a text of exactly one character
// counts, so an arrow inside a longer text is treated as part of a word.
bool IsArrowhead(std::string_view cp437) {
  return cp437.size() == 1 && static_cast<uint8_t>(cp437[0]) >= 24 && static_cast<uint8_t>(cp437[0]) <= 27;
}

// A text with the cell where it would stand by its pixels alone; LayOutTexts may put it a few
// cells away.
struct Wanted {
  PlacedText text;
  int order = 0;  // when it was written
};

// The texts of the surface once each: a text written again where it stands counts once, and
// a horizontal text that goes on where another ends (a label and its value written by two
// calls) is one text.
std::vector<Wanted> TextsOf(const GraphicsSurface& g, int columns, int rows) {
  std::vector<SurfaceText> merged;
  for (const SurfaceText& t : g.texts) {
    if (t.cp437.empty()) continue;
    bool seen = false;
    for (const SurfaceText& m : merged) seen = seen || (m.x == t.x && m.y == t.y && m.direction == t.direction && m.cp437 == t.cp437);
    if (seen) continue;
    // Only the text kept last can be continued, so pieces join when they were written one after
    // the other. Arrowheads stay apart on both sides, as they are placed by rules of their own.
    if (!merged.empty() && !IsArrowhead(t.cp437) && t.direction == TextDirection::Horizontal) {
      SurfaceText& last = merged.back();
      if (last.direction == TextDirection::Horizontal && last.y == t.y && !IsArrowhead(last.cp437) &&
          last.x + kGlyphSize * static_cast<int>(last.cp437.size()) == t.x) {
        last.cp437 += t.cp437;
        continue;
      }
    }
    merged.push_back(t);
  }
  std::vector<Wanted> out;
  for (const SurfaceText& t : merged) {
    Wanted w;
    // A joined text takes the place in the order of its first piece. No two texts share a number,
    // so the sort in LayOutTexts has no ties.
    w.order = static_cast<int>(out.size());
    w.text.vertical = t.direction == TextDirection::Vertical;
    w.text.arrowhead = IsArrowhead(t.cp437);
    for (char ch : t.cp437) w.text.glyphs += Cp437ToUnicode(static_cast<uint8_t>(ch));
    const int n = static_cast<int>(t.cp437.size());
    if (!w.text.vertical) {
      // The middle of the first glyph picks the cell, not its corner, so a glyph that straddles
      // two cells goes to the one that holds its centre.
      w.text.row = (t.y + kGlyphSize / 2) * rows / kGraphicsHeight;
      w.text.column = (t.x + kGlyphSize / 2) * columns / kGraphicsWidth;
    } else {
      w.text.column = (t.x - kGlyphSize / 2 + 1) * columns / kGraphicsWidth;
      // An upright text takes one row per glyph whatever its height in pixels, so its centre is
      // kept rather than its top. With the centre at row 10.5 and 3 glyphs, floor(10.5 - 1.5 +
      // 0.5) = 9, and rows 9 to 11 are centred on 10.5. The floor also rounds downwards above the
      // top edge, where a plain cast would round towards 0.
      const double centreRow = (t.y + kGlyphSize * n / 2.0) * rows / kGraphicsHeight;
      w.text.row = static_cast<int>(std::floor(centreRow - n / 2.0 + 0.5));
    }
    out.push_back(std::move(w));
  }
  return out;
}

int Length(const PlacedText& t) { return static_cast<int>(t.glyphs.size()); }
int CellColumn(const PlacedText& t, int i) { return t.column + (t.vertical ? 0 : i); }
int CellRow(const PlacedText& t, int i) { return t.row + (t.vertical ? i : 0); }

// Which text holds each cell (-1: none).
struct Occupancy {
  int columns, rows;
  std::vector<int> owner;
  // Outside the grid counts as empty, so Fits can look at the neighbours of an edge cell without a
  // test of its own.
  int At(int c, int r) const {
    if (c < 0 || c >= columns || r < 0 || r >= rows) return -1;
    return owner[static_cast<size_t>(r) * static_cast<size_t>(columns) + static_cast<size_t>(c)];
  }
  // Has no bounds test: callers pass only cells that Fits has accepted.
  void Set(int c, int r, int id) { owner[static_cast<size_t>(r) * static_cast<size_t>(columns) + static_cast<size_t>(c)] = id; }
};

// Two upright texts side by side read apart when they begin or end on the same row.
bool UprightNeighbours(const PlacedText& a, const PlacedText& b) {
  // Rows 5 to 8 beside rows 6 to 8 pass, since both end at 9; rows 5 to 8 beside rows 6 to 9 do
  // not.
  return a.vertical && b.vertical && (a.row == b.row || a.row + Length(a) == b.row + Length(b));
}

// The numbers in `o` are indexes into `placed`, so the two must grow together. Without `keepApart`
// a word only has to lie inside the grid on free cells.
bool Fits(const PlacedText& t, const Occupancy& o, const std::vector<PlacedText>& placed, bool keepApart) {
  for (int i = 0; i < Length(t); ++i) {
    const int c = CellColumn(t, i), r = CellRow(t, i);
    if (c < 0 || c >= o.columns || r < 0 || r >= o.rows) return false;
    if (o.At(c, r) >= 0) return false;
    if (t.arrowhead) {
      // Not wedged between two words, where it would join them.
      const int left = o.At(c - 1, r), right = o.At(c + 1, r);
      if (left >= 0 && right >= 0 && !placed[static_cast<size_t>(left)].arrowhead &&
          !placed[static_cast<size_t>(right)].arrowhead) {
        return false;
      }
    }
    if (!keepApart) continue;
    // A word directly to the left or right is refused unless both are upright and line up.
    // Directly above or below, it is refused only when one of the two is upright, so horizontal
    // words may stand on successive rows. Arrowheads may touch a word anywhere.
    for (const int side : {-1, 1}) {
      const int beside = o.At(c + side, r);
      if (beside >= 0 && !placed[static_cast<size_t>(beside)].arrowhead &&
          !UprightNeighbours(t, placed[static_cast<size_t>(beside)])) {
        return false;
      }
      const int above = o.At(c, r + side);
      if (above >= 0 && !placed[static_cast<size_t>(above)].arrowhead &&
          (t.vertical || placed[static_cast<size_t>(above)].vertical)) {
        return false;
      }
    }
  }
  return true;
}

// Moves of a text from where it stands, nearest first on the surface (a cell is 8 x 14 pixels).
std::vector<std::pair<int, int>> Moves(int reach) {
  std::vector<std::pair<int, int>> moves;
  for (int dr = -reach; dr <= reach; ++dr)
    for (int dc = -2 * reach; dc <= 2 * reach; ++dc) moves.emplace_back(dc, dr);
  // Squared pixel distance, 8 x 8 = 64 per column and 14 x 14 = 196 per row: one row away (196)
  // comes after one column (64) but before two (256). The move (0, 0) comes first, and the stable
  // sort settles ties as generated, up before down and left before right.
  std::stable_sort(moves.begin(), moves.end(), [](const auto& a, const auto& b) {
    return 64 * a.first * a.first + 196 * a.second * a.second < 64 * b.first * b.first + 196 * b.second * b.second;
  });
  return moves;
}

// Places the texts greedily: each takes the first free spot in the order of its moves, and no
// later text displaces it. `o.cells` must already have its full size and hold the dots, since
// cells are cleared and overwritten here.
void LayOutTexts(const GraphicsSurface& g, TextOverlay& o) {
  std::vector<Wanted> wanted = TextsOf(g, o.columns, o.rows);
  // What was written last is what the picture shows on top: the status line and the values
  // before the labels, the arrowheads after every word.
  std::stable_sort(wanted.begin(), wanted.end(), [](const Wanted& a, const Wanted& b) {
    if (a.text.arrowhead != b.text.arrowhead) return b.text.arrowhead;
    return a.order > b.order;
  });
  Occupancy occupied{o.columns, o.rows, std::vector<int>(o.cells.size(), -1)};
  static const std::vector<std::pair<int, int>> kWordMoves = Moves(2);
  static const std::vector<std::pair<int, int>> kArrowMoves = Moves(1);
  for (const Wanted& w : wanted) {
    std::optional<PlacedText> at;
    const auto& moves = w.text.arrowhead ? kArrowMoves : kWordMoves;
    // Every move is tried with space around the word before any is tried without, so a farther
    // spot that stands clear wins over a nearer one that touches another word. Arrowheads ignore
    // that space and need one pass.
    for (const bool apart : {true, false}) {
      for (const auto& [dc, dr] : moves) {
        // Leaves an arrowhead five spots: its own cell and the four next to it, so that it stays
        // at the end of its line.
        if (w.text.arrowhead && std::abs(dc) + std::abs(dr) > 1) continue;
        PlacedText t = w.text;
        t.column += dc;
        t.row += dr;
        if (Fits(t, occupied, o.texts, apart && !w.text.arrowhead)) {
          at = t;
          break;
        }
      }
      if (at || w.text.arrowhead) break;
    }
    // A text with no free spot within reach is left out of the overlay.
    if (!at) continue;
    // Taken before the push, so the number is the index the text gets in `o.texts`, which Fits
    // relies on.
    const int id = static_cast<int>(o.texts.size());
    for (int i = 0; i < Length(*at); ++i) occupied.Set(CellColumn(*at, i), CellRow(*at, i), id);
    o.texts.push_back(*at);
  }
  auto cell = [&](int c, int r) -> OverlayCell& {
    return o.cells[static_cast<size_t>(r) * static_cast<size_t>(o.columns) + static_cast<size_t>(c)];
  };
  // A word never runs into a line: the dots just before and after it give way.
  for (const PlacedText& t : o.texts) {
    if (t.arrowhead) continue;
    const int n = Length(t);
    const int before[2] = {t.vertical ? t.column : t.column - 1, t.vertical ? t.row - 1 : t.row};
    const int after[2] = {t.vertical ? t.column : t.column + n, t.vertical ? t.row + n : t.row};
    for (const auto& p : {before, after}) {
      if (p[0] < 0 || p[0] >= o.columns || p[1] < 0 || p[1] >= o.rows || occupied.At(p[0], p[1]) >= 0) continue;
      // The whole cell is reset, all eight dots with its brightness. This waits until all texts
      // are placed, so that a cell held by another text is spared.
      cell(p[0], p[1]) = OverlayCell{};
    }
  }
  for (const PlacedText& t : o.texts) {
    for (int i = 0; i < Length(t); ++i) cell(CellColumn(t, i), CellRow(t, i)) = {t.glyphs[static_cast<size_t>(i)], false};
  }
}

}  // namespace

// With 0 columns or rows the loops do not run, so nothing is divided by 0 and the overlay is
// empty.
TextOverlay RenderBraille(const GraphicsSurface& g, int columns, int rows) {
  TextOverlay o;
  o.columns = columns;
  o.rows = rows;
  o.cells.assign(static_cast<size_t>(columns) * static_cast<size_t>(rows), OverlayCell{});
  const int dotColumns = columns * 2;
  const int dotRows = rows * 4;
  // What passes each dot's part of the surface.
  enum : uint8_t { kSolid = 1, kDotted = 2, kThickSolid = 4, kThickDotted = 8 };
  std::vector<uint8_t> seen(static_cast<size_t>(dotColumns) * static_cast<size_t>(dotRows), 0);
  for (int dy = 0; dy < dotRows; ++dy) {
    const int ya = dy * kGraphicsHeight / dotRows;
    // The pixel ranges of successive dots meet without gaps. At 14 pixels to a cell the four dot
    // rows take 3, 4, 3 and 4 pixels. The max gives a dot at least one pixel when dots are finer
    // than pixels.
    const int yb = std::max(ya + 1, (dy + 1) * kGraphicsHeight / dotRows);
    for (int dx = 0; dx < dotColumns; ++dx) {
      const int xa = dx * kGraphicsWidth / dotColumns;
      const int xb = std::max(xa + 1, (dx + 1) * kGraphicsWidth / dotColumns);
      uint8_t s = 0;
      for (int y = ya; y < yb; ++y) {
        for (int x = xa; x < xb; ++x) {
          const uint8_t m = MarkAt(g, x, y);
          // Pixels of text are skipped because LayOutTexts writes the words as characters, and a
          // marked pixel of colour 0 shows nothing.
          if ((m & kMarkLine) == 0 || (m & kMarkText) != 0 || PixelAt(g, x, y) == 0) continue;
          const bool thick = (m & kMarkThick) != 0;
          if ((m & kMarkDotted) != 0) s |= thick ? kThickDotted : kDotted; else s |= thick ? kThickSolid : kSolid;
        }
      }
      seen[static_cast<size_t>(dy) * static_cast<size_t>(dotColumns) + static_cast<size_t>(dx)] = s;
    }
  }
  // A thick line lights the whole 2 x 2 block of each dot it passes; dotted, every other block.
  std::vector<uint8_t> block(static_cast<size_t>(columns) * static_cast<size_t>(rows * 2), 0);
  // A block is half a cell, so there are two block rows to a text row and one block to a column.
  // All blocks must be gathered before any dot is lit, since a dot can be lit by its neighbour's
  // thick line.
  for (int dy = 0; dy < dotRows; ++dy)
    for (int dx = 0; dx < dotColumns; ++dx)
      block[static_cast<size_t>(dy / 2) * static_cast<size_t>(columns) + static_cast<size_t>(dx / 2)] |=
          seen[static_cast<size_t>(dy) * static_cast<size_t>(dotColumns) + static_cast<size_t>(dx)] & (kThickSolid | kThickDotted);
  for (int dy = 0; dy < dotRows; ++dy) {
    for (int dx = 0; dx < dotColumns; ++dx) {
      const uint8_t s = seen[static_cast<size_t>(dy) * static_cast<size_t>(dotColumns) + static_cast<size_t>(dx)];
      const uint8_t b = block[static_cast<size_t>(dy / 2) * static_cast<size_t>(columns) + static_cast<size_t>(dx / 2)];
      // Dotted thick lines light the blocks where column plus block row is even: column 3 is lit
      // in block row 5 and dark in block row 4. A solid thick line in the same block overrides the
      // gap.
      const bool thick = (b & kThickSolid) != 0 || ((b & kThickDotted) != 0 && (dx / 2 + dy / 2) % 2 == 0);
      const bool on = thick || (s & kSolid) != 0 || ((s & kDotted) != 0 && (dx + dy) % 2 == 0);
      if (!on) continue;
      OverlayCell& cell = o.cells[static_cast<size_t>(dy / 4) * static_cast<size_t>(columns) + static_cast<size_t>(dx / 2)];
      // A cell becomes braille with its first dot, and one without dots stays a space. Dot row 2
      // in the right column adds 0x20, giving U+2820.
      if (cell.glyph == U' ') cell.glyph = kBrailleBlank;
      cell.glyph |= kDotBit[dy % 4][dx % 2];
      // Brightness belongs to the whole cell, so a thin line that shares a cell with a lit thick
      // one turns bright too.
      cell.bright = cell.bright || b != 0;
    }
  }
  LayOutTexts(g, o);
  return o;
}

std::u32string OverlayRow(const TextOverlay& overlay, int row) {
  std::u32string s;
  for (int c = 0; c < overlay.columns; ++c) s += overlay.At(c, row).glyph;
  return s;
}

// Each row begins with a cursor move, counted from 1, instead of a line break, so the output does
// not depend on where the cursor stood.
std::string OverlayBytes(const TextOverlay& overlay) {
  static constexpr const char* kNormal = "\x1b[0;37;40m";
  static constexpr const char* kBright = "\x1b[0;1;37;40m";
  std::string out;
  for (int r = 0; r < overlay.rows; ++r) {
    out += "\x1b[" + std::to_string(r + 1) + ";1H";
    bool bright = false;
    // Sent for each row so that the terminal agrees with `bright`, which starts as false there;
    // after that a colour sequence goes out only when the brightness changes.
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

}  // namespace platform
