// The terminal that in-terminal pictures go to.
#include "platform/presenter_output.h"

#include "platform/terminal.h"

namespace platform {
namespace {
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

}  // namespace platform
