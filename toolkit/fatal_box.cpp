// The fatal error box: the message by code, the wait, the release and the end.
#include "toolkit/fatal_box.h"

#include "platform/model/console.h"
#include "platform/system/process.h"
#include "program/io_messages.h"
#include "program/releases.h"
#include "toolkit/toolkit.h"

namespace toolkit {

void FatalIoError(platform::IoResult code) {
  ShowMessageBox(15, 12, {program::FatalIoMessage(code)});
  platform::WaitForKey();
  // The key that ends the wait is the program's, not the shell's.
  if (platform::ReadKey() == 0 && platform::KeyPressed()) platform::ReadKey();
  platform::ClearScreen();
  program::ReleaseAllDynamicMemory();
  platform::EndProgram(1);
}

void CheckIo(platform::IoResult result) {
  if (result != platform::kIoOk) FatalIoError(result);
}

}  // namespace toolkit
