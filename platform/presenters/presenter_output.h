// Where the presenters that draw inside the terminal send their pictures: the real terminal,
// or a recorder in tests.
#pragma once

#include <string>
#include <string_view>

#include "platform/model/graphics.h"

namespace platform {

struct PictureTerminal {
  void (*suspend)() = nullptr;  // stop showing the text page; keys go on working
  void (*write)(std::string_view bytes) = nullptr;
  void (*resume)() = nullptr;   // clear and show the whole text page again
  void (*pixelSize)(int& width, int& height) = nullptr;  // of the text area; 0 when unknown
  void (*cellSize)(int& columns, int& rows) = nullptr;   // 0 when unknown
  // Names the function the terminal calls when it is resized while the text page is not
  // shown (nullptr: none).
  void (*watchResize)(void (*onResize)()) = nullptr;
};

PictureTerminal RealPictureTerminal();
void SetPictureTerminal(const PictureTerminal& terminal);
const PictureTerminal& CurrentPictureTerminal();

// What every picture inside the terminal does around itself: the text page gives way to a
// cleared screen, and comes back after the picture (and `farewell`, the protocol's own
// clean-up) is cleared away. In between, a resize shows the picture again at the new size.
void OpenPictureScreen();
void ClosePictureScreen(std::string_view farewell = {});

// True while the terminal is smaller than the text page: the picture gives way to the same
// notice the text screens show, and keys are not taken.
bool PictureTerminalTooSmall();
// Shows the picture through `draw`, or the size notice while the terminal is too small.
void ShowPicture(const GraphicsSurface& g, void (*draw)(const GraphicsSurface&));
// After a resize: the screen cleared (with `farewell`, which removes a protocol's picture),
// then as ShowPicture.
void ShowPictureAgain(const GraphicsSurface& g, void (*draw)(const GraphicsSurface&), std::string_view farewell = {});
// A key while a picture is shown; keys typed while the size notice shows are dropped.
uint8_t PictureReadKey();

// Said on the text row under a picture that had to be shrunk to fit the text area.
inline constexpr std::string_view kShrunkPictureNotice = "Imagen reducida: amplíe la ventana para verla entera.";
// The bytes that write it on the last row of a terminal of `rows` rows (25 when unknown).
std::string ShrunkPictureNoticeBytes(int rows);

}  // namespace platform
