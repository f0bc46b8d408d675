// The real terminal backend (ncursesw): shows the console page and decodes the keys.
#pragma once

#include <string_view>

namespace platform {

// Takes over the terminal and makes it the console backend; false when standard input or
// output is not a terminal. Restoring is registered as a shutdown hook and in the
// signal handlers, so every way out puts the terminal back.
bool StartTerminal();
void StopTerminal();
bool TerminalActive();

// For pictures shown inside the terminal: writes bytes straight to it (after the page
// has been brought up to date), and tells the pixel size of its text area (0 when unknown).
void TerminalWriteRaw(std::string_view bytes);
void TerminalPixelSize(int& width, int& height);

}  // namespace platform
