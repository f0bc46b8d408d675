// The picture in a window of its own (SDL2), for desktops whose terminal shows no pixels.
#pragma once

#include <string>
#include <string_view>

#include "platform/model/graphics.h"

namespace platform {

inline constexpr const char* kWindowTitle = "TARKINO - Ruta de Datos";
// What the terminal says while the picture is in the window, in a box at its centre.
inline constexpr std::string_view kWindowHint[] = {
    " La ruta de datos se muestra en otra ventana. ",
    " Pulse <RC> aquí o en esa ventana para seguir. ",
};

// The whole factor by which 640 x 350 fits a screen of width x height (at least 1).
int WindowScaleFactor(int screenWidth, int screenHeight);

// Opens the window when the picture is opened, shows the picture scaled by that factor,
// takes Enter and the other keys from the window and from the terminal, and closes the
// window when the picture is closed; the terminal meanwhile shows the hint above. A window
// that cannot be opened leaves the picture to the braille presenter, and so does a display
// that goes away while the window is open: from then on, for the rest of the run.
GraphicsPresenter WindowPresenter();

// Settings every use of SDL starts with: no signal handlers of its own, no log output.
void PrepareSdl();

// While one of these lives, what the libraries below SDL (Xlib, Wayland, D-Bus) write on
// standard error goes nowhere, so none of it reaches the student's terminal; it is put
// back when it ends. Made around each use of SDL, so the program's own messages go on.
struct QuietLibraries {
  QuietLibraries();
  ~QuietLibraries();
  QuietLibraries(const QuietLibraries&) = delete;
  QuietLibraries& operator=(const QuietLibraries&) = delete;
  int saved = -1;
};

// For tests, while the window is open: where it is on the screen, and what it shows.
bool WindowGeometry(int& x, int& y, int& width, int& height);
bool WindowPicture(RgbImage& picture);
bool WindowFellBack();  // the picture is in the terminal: no window, or its display went away
bool WindowDisplayLost();  // the display went away while the window was open
const std::string& WindowFallBackReason();
const char* WindowTitle();  // "" when no window is open

}  // namespace platform
