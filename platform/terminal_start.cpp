// Start of the terminal program: the terminal type's check, the terminal itself, then the
// picture probe.
#include "platform/presenters/graphics_probe.h"
#include "platform/system/files.h"
#include "platform/system/process.h"
#include "platform/terminal/terminal.h"
#include "platform/user_interface.h"

namespace platform {

InterfaceStart StartUserInterface() {
  if (TerminalTypeLacksCursorAddressing()) return InterfaceStart::NoCursorAddressing;
  // A save cut short by a signal leaves no temporary file, named or not.
  AddShutdownHook(RemoveReplacementsInFlight);
  if (!StartTerminal()) {
    return LastStartFailure() == StartFailure::NoCursorAddressing ? InterfaceStart::NoCursorAddressing
                                                                   : InterfaceStart::NotATerminal;
  }
  ProbeGraphics();  // before the first key read, so that late answers are read as input
  return InterfaceStart::Started;
}

}  // namespace platform
