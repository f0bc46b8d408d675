// The line printer in the browser: the text goes to the browser's print dialog, as the spooler
// would get it.
#include "platform/model/cp437.h"
#include "platform/system/printer.h"
#include "platform/web/web_backend.h"

namespace platform {

IoResult PrintLines(const std::vector<std::string>& lines) {
  if (DeviceOperationFails()) return kIoPrinterFailure;
  std::string text;
  for (const std::string& line : lines) {
    // The page shows code page 437 bytes by their glyphs, as on the screen.
    text += Cp437(line);
    text += "\r\n";
  }
  return tarkino_web_print(text.data(), text.size()) != 0 ? kIoOk : kIoPrinterFailure;
}

}  // namespace platform
