// The real terminal backend (ncursesw). Being written: for now it declines the terminal.
#include "platform/terminal.h"

namespace platform {
bool StartTerminal() { return false; }
void StopTerminal() {}
bool TerminalActive() { return false; }
void TerminalWriteRaw(std::string_view) {}
void TerminalPixelSize(int& width, int& height) { width = height = 0; }
}  // namespace platform
