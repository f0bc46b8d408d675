// The picture as text: lines and shapes as braille dots, the drawing's texts as characters,
// active (thick) parts in high intensity; and the bytes that draw it on a terminal.
#pragma once

#include <string>
#include <vector>

#include "platform/model/console.h"
#include "platform/model/graphics.h"

namespace platform {

struct OverlayCell {
  char32_t glyph = U' ';
  bool bright = false;
};

// A text of the picture as the overlay lays it out: its first cell and its glyphs, written
// rightward or (vertical) downward.
struct PlacedText {
  int column = 0;  // 0-based
  int row = 0;
  bool vertical = false;
  bool arrowhead = false;  // a one-glyph arrow of the drawing
  std::u32string glyphs;
};

// The picture as cells of text, covering the whole surface.
struct TextOverlay {
  int columns = 0;
  int rows = 0;
  std::vector<OverlayCell> cells;  // row by row
  std::vector<PlacedText> texts;   // where each text of the picture went
  const OverlayCell& At(int column, int row) const {  // 0-based
    return cells[static_cast<size_t>(row) * static_cast<size_t>(columns) + static_cast<size_t>(column)];
  }
};

// Each cell shows 2 x 4 dots; a dot is on when a line passes its part of the surface (every
// other dot of dotted lines, so they stay dotted). A thick line lights whole blocks of 2 x 2
// dots, so it stays twice as wide as a thin one without colour, and its cells are bright.
// Texts are laid out whole and apart: each goes to the free place nearest to where it stands
// (horizontal texts from their nearest cell, vertical ones downward in their nearest column,
// so they read from the top), never into another text nor right beside one in its reading
// direction (upright names side by side, as the SECUENCIADOR's, may stand together), with a
// blank cell between it and any line it would touch. Arrowheads go last, into a free cell at
// most one away from theirs, or are left out.
TextOverlay RenderBraille(const GraphicsSurface& g, int columns = kColumns, int rows = kRows);
std::u32string OverlayRow(const TextOverlay& overlay, int row);
// Cursor positioning, colours and UTF-8 that draw the overlay from the top left corner.
std::string OverlayBytes(const TextOverlay& overlay);

}  // namespace platform
