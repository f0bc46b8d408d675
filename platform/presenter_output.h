// Where the presenters that draw inside the terminal send their pictures: the real terminal,
// or a recorder in tests.
#pragma once

#include <string_view>

namespace platform {

struct PictureTerminal {
  void (*suspend)() = nullptr;  // stop showing the text page; keys go on working
  void (*write)(std::string_view bytes) = nullptr;
  void (*resume)() = nullptr;   // clear and show the whole text page again
  void (*pixelSize)(int& width, int& height) = nullptr;  // of the text area; 0 when unknown
};

PictureTerminal RealPictureTerminal();
void SetPictureTerminal(const PictureTerminal& terminal);
const PictureTerminal& CurrentPictureTerminal();

// What every picture inside the terminal does around itself: the text page gives way to a
// cleared screen, and comes back after the picture (and `farewell`, the protocol's own
// clean-up) is cleared away.
void OpenPictureScreen();
void ClosePictureScreen(std::string_view farewell = {});

}  // namespace platform
