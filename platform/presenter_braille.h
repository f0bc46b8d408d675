// The picture in any terminal: lines and shapes as braille dots, the drawing's texts as
// characters, active (thick) parts in high intensity.
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/graphics.h"

namespace platform {

struct OverlayCell {
  char32_t glyph = U' ';
  bool bright = false;
};

// The picture as cells of text, covering the whole surface.
struct TextOverlay {
  int columns = 0;
  int rows = 0;
  std::vector<OverlayCell> cells;  // row by row
  const OverlayCell& At(int column, int row) const {  // 0-based
    return cells[static_cast<size_t>(row) * static_cast<size_t>(columns) + static_cast<size_t>(column)];
  }
};

// Each cell shows 2 x 4 dots; a dot is on when a line passes its part of the surface (every
// other dot of dotted lines, so they stay dotted), bright when a thick line does. Horizontal
// texts are written from their nearest cell; vertical ones downward in the column nearest to
// them, centred on where they stand, so they read from the top.
TextOverlay RenderBraille(const GraphicsSurface& g, int columns = kColumns, int rows = kRows);
std::u32string OverlayRow(const TextOverlay& overlay, int row);
// Cursor positioning, colours and UTF-8 that draw the overlay from the top left corner.
std::string OverlayBytes(const TextOverlay& overlay);
GraphicsPresenter BraillePresenter();

}  // namespace platform
