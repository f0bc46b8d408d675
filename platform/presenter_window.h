// The picture in a window of its own (SDL2), for desktops whose terminal shows no pixels.
#pragma once

#include <string>

#include "platform/graphics.h"

namespace platform {

inline constexpr const char* kWindowTitle = "TARKINO - Ruta de Datos";

// The whole factor by which 640 x 350 fits a screen of width x height (at least 1).
int WindowScaleFactor(int screenWidth, int screenHeight);

// Opens the window when the picture is opened, shows the picture scaled by that factor,
// takes Enter and the other keys from the window and from the terminal, and closes the
// window when the picture is closed. A window that cannot be opened leaves the picture
// to the braille presenter.
GraphicsPresenter WindowPresenter();

// Settings every use of SDL starts with: no signal handlers of its own, no log output.
void PrepareSdl();

// For tests, while the window is open: where it is on the screen, and what it shows.
bool WindowGeometry(int& x, int& y, int& width, int& height);
bool WindowPicture(RgbImage& picture);
bool WindowFellBack();  // the window could not be opened
const std::string& WindowFallBackReason();
const char* WindowTitle();  // "" when no window is open

}  // namespace platform
