// The console page on the browser's canvas: cells drawn in the 8 x 16 VGA font, and keys
// taken from the queue the page fills from its key events.
#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "platform/web/font8x16_table.h"
#include "platform/web/web_backend.h"

namespace platform {
namespace {

struct WebConsoleState {
  ConsoleState shown;     // the page as the canvas has it
  bool drawnOnce = false;
  std::vector<Rgba> pixels = std::vector<Rgba>(static_cast<size_t>(kTextWidth) * kTextHeight);
};
WebConsoleState gWeb;

void DrawCell(uint8_t character, uint8_t attribute, int column, int row, Rgba* pixels) {
  const Rgba fore = RgbaOf(attribute & 0x0F);
  const Rgba back = RgbaOf((attribute >> 4) & 0x07);
  const auto& glyph = kFont8x16[character];
  Rgba* at = pixels + static_cast<size_t>((row - 1) * kCellHeight) * kTextWidth +
             static_cast<size_t>((column - 1) * kCellWidth);
  for (int y = 0; y < kCellHeight; ++y, at += kTextWidth) {
    const uint8_t bits = glyph[static_cast<size_t>(y)];
    for (int x = 0; x < kCellWidth; ++x) at[x] = (bits & (0x80 >> x)) != 0 ? fore : back;
  }
}

void Present(const ConsoleState& page, bool all) {
  const DrawnRows rows = DrawChangedCells(page, gWeb.shown, all || !gWeb.drawnOnce, gWeb.pixels.data());
  gWeb.drawnOnce = true;
  // The cursor may wait just past the last column; it is shown in the cell it is on.
  const int column = std::clamp(page.cursorColumn, 1, kColumns);
  const int row = std::clamp(page.cursorRow, 1, kRows);
  const uint8_t attribute = page.page[static_cast<size_t>(((row - 1) * kColumns + (column - 1)) * 2 + 1)];
  const Rgba cursor = RgbaOf(attribute & 0x0F);
  tarkino_web_present_text(gWeb.pixels.data(), (rows.first - 1) * kCellHeight, rows.last * kCellHeight - 1,
                           page.page.data(), column, row, cursor);
}

void WebPresent(const ConsoleState& page) { Present(page, false); }
void WebRepaint(const ConsoleState& page) { Present(page, true); }

uint8_t WebReadKey() {
  while (tarkino_web_key_waiting() == 0) tarkino_web_wait_key();
  const auto key = static_cast<uint8_t>(tarkino_web_take_key());
  // A paste's text is queued before its announcement is read on.
  if (key == 0) {
    if (const int size = tarkino_web_paste_size(); size >= 0) {
      std::string text(static_cast<size_t>(size), '\0');
      tarkino_web_take_paste(text.data(), text.size());
      QueuePaste(std::move(text));
    }
  }
  return key;
}

// Asked between the instructions of a run: the browser gets its turn first, so that the page
// shows the running box and a key typed meanwhile is in the queue.
bool WebKeyPressed() {
  tarkino_web_yield();
  return tarkino_web_key_waiting() != 0;
}

void WebWaitForKey() {
  while (tarkino_web_key_waiting() == 0) tarkino_web_wait_key();
}

}  // namespace

Rgba RgbaOf(uint8_t paletteIndex) {
  const Rgb c = PaletteColour(paletteIndex);
  return static_cast<Rgba>(c.r) | static_cast<Rgba>(c.g) << 8 | static_cast<Rgba>(c.b) << 16 |
         Rgba{0xFF} << 24;
}

DrawnRows DrawChangedCells(const ConsoleState& page, ConsoleState& shown, bool all, Rgba* pixels) {
  DrawnRows rows;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const size_t at = static_cast<size_t>(((row - 1) * kColumns + (column - 1)) * 2);
      const uint8_t character = page.page[at];
      const uint8_t attribute = page.page[at + 1];
      if (!all && shown.page[at] == character && shown.page[at + 1] == attribute) continue;
      DrawCell(character, attribute, column, row, pixels);
      shown.page[at] = character;
      shown.page[at + 1] = attribute;
      if (row < rows.first) rows.first = row;
      rows.last = row;
    }
  }
  return rows;
}

ConsoleBackend WebConsoleBackend() {
  ConsoleBackend b;
  b.present = WebPresent;
  b.repaint = WebRepaint;
  b.readKey = WebReadKey;
  b.keyPressed = WebKeyPressed;
  b.waitForKey = WebWaitForKey;
  b.colours = true;  // the canvas has the 16 colours
  return b;
}

}  // namespace platform
