// The line printer: the system's print spooler, one job per call.
#pragma once

#include <string>
#include <vector>

#include "platform/system/files.h"

namespace platform {

// No printer to print on: no spooler (neither lp nor lpr), or a spooler that has no
// default printer (or whose named default does not exist).
constexpr IoResult kIoNoPrinter = 159;
// A printer that could not take the text: a job the spooler refused or that went wrong on
// the way. Both are shown with the device message where a failure is fatal.
constexpr IoResult kIoPrinterFailure = 160;

// Sends the lines (code page 437), each as UTF-8 followed by CR LF, as one job to
// the default printer: `lp` (or `lpr` where there is no lp) is started directly, without a
// shell, with the text on its standard input; its own output never reaches the terminal.
// 0 when the spooler accepted the job, kIoNoPrinter when there is no printer to print on,
// kIoPrinterFailure when the job failed.
// The lines are UTF-8: a current spooler takes plain text so, and an accent prints as itself.
IoResult PrintLines(const std::vector<std::string>& lines);

}  // namespace platform
