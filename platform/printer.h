// The line printer: the system's print spooler, one job per call.
#pragma once

#include <string>
#include <vector>

#include "platform/files.h"

namespace platform {

// A printer that could not take the text: no spooler (neither lp nor lpr), no default
// printer, or a job the spooler refused. Shown with the device message.
constexpr IoResult kIoPrinterFailure = 160;

// Sends the lines, each followed by CR LF and otherwise exactly as given, as one job to
// the default printer: `lp` (or `lpr` where there is no lp) is started directly, without a
// shell, with the text on its standard input; its own output never reaches the terminal.
// 0 when the spooler accepted the job.
IoResult PrintLines(const std::vector<std::string>& lines);

}  // namespace platform
