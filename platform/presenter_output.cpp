// The terminal that in-terminal pictures go to.
#include "platform/presenter_output.h"

#include <string>

#include "platform/terminal.h"

namespace platform {
namespace {
// Holds the one terminal, as a set of function pointers, that in-terminal pictures are sent to; it
// starts as the real one. Setting another copies it over this object, so references already handed
// out see the change. Opening suspends before writing, and closing writes before resuming.
PictureTerminal gPictureTerminal = RealPictureTerminal();
}  // namespace

PictureTerminal RealPictureTerminal() {
  PictureTerminal t;
  t.suspend = TerminalSuspend;
  t.write = TerminalWriteRaw;
  t.resume = TerminalResume;
  t.pixelSize = TerminalPixelSize;
  return t;
}
void SetPictureTerminal(const PictureTerminal& terminal) { gPictureTerminal = terminal; }
const PictureTerminal& CurrentPictureTerminal() { return gPictureTerminal; }

void OpenPictureScreen() {
  const PictureTerminal& t = CurrentPictureTerminal();
  t.suspend();
  t.write("\x1b[0m\x1b[2J");
}

void ClosePictureScreen(std::string_view farewell) {
  const PictureTerminal& t = CurrentPictureTerminal();
  t.write(std::string(farewell) + "\x1b[0m\x1b[2J");
  t.resume();
}

}  // namespace platform
