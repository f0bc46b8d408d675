// The web backend: the console page drawn on a canvas of the browser page, keys from the
// browser's key events, the data path picture on a canvas over the text, the program folder in
// the browser's storage. Built only for the browser edition.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/model/console.h"
#include "platform/model/graphics.h"
#include "platform/system/process.h"

namespace platform {

// The text page in pixels: 80 x 25 cells of the 8 x 16 font.
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;
constexpr int kTextWidth = kColumns * kCellWidth;
constexpr int kTextHeight = kRows * kCellHeight;

// Pixels as the canvas takes them: R, G, B and A bytes, row by row.
using Rgba = uint32_t;
Rgba RgbaOf(uint8_t paletteIndex);

// Draws the cells of `page` that differ from `shown` (all of them when `all`) into `pixels`
// (kTextWidth x kTextHeight) and copies them into `shown`; gives the first and last cell row
// drawn, or first > last when nothing changed.
struct DrawnRows {
  int first = kRows + 1;
  int last = 0;
};
DrawnRows DrawChangedCells(const ConsoleState& page, ConsoleState& shown, bool all, Rgba* pixels);

ConsoleBackend WebConsoleBackend();

// The data path picture in words (code page 437): its phase, its instruction, the signals drawn
// active and the values in its boxes, for the page's screen reader text.
std::string ReadingOfPicture(const GraphicsSurface& g);
GraphicsPresenter WebGraphicsPresenter();

// The folder of the programs in the browser's storage (the program's current folder).
inline constexpr const char* kWebProgramFolder = "/tarkino";

}  // namespace platform

// What the page's script provides (web_library.js). The two waits give the browser its turn:
// the program sleeps there while the page handles events and draws.
extern "C" {
void tarkino_web_init(const uint32_t* glyphs);
void tarkino_web_present_text(const platform::Rgba* pixels, int firstPixelRow, int lastPixelRow,
                              const uint8_t* page, int cursorColumn, int cursorRow,
                              platform::Rgba cursorColour);
int tarkino_web_key_waiting();
int tarkino_web_take_key();
// The size in UTF-8 bytes of the paste whose announcement (0, scan::kPaste) is next among
// the keys, or -1 when none is; and its text, which leaves the page's queue.
int tarkino_web_paste_size();
void tarkino_web_take_paste(char* utf8, size_t size);
void tarkino_web_wait_key();
void tarkino_web_yield();
void tarkino_web_graphics_open();
void tarkino_web_graphics_show(const platform::Rgba* pixels, const char* texts, size_t length,
                               const char* reading, size_t readingLength);
void tarkino_web_graphics_close();
int tarkino_web_print(const char* cp437, size_t length);
int tarkino_web_start_files(const char* folder);
}
