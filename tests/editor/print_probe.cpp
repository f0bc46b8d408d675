// Runs the editor on NAME.TRK in the current folder, headless, with the keys Home, F1, Home,
// Z, F2, Esc, n, and tells on standard output whether a failure box was shown and whether it
// said there is no printer. Used by the printing test with a real print scheduler.
#include <cstdio>
#include <string>

#include "editor/editor.h"
#include "platform/model/console.h"
#include "tests/doubles/headless.h"
#include "program/program_name.h"

namespace {

platform::ConsoleBackend gHeadless;
// "no" until a failure box shows: then "no-printer" or "failed", by what it says.
const char* gBox = "no";

uint8_t ReadKeyWatchingForBoxes() {
  const std::string row = platform::RowText(13);
  if (row.find("*** ERROR *** : No hay impresora.") != std::string::npos) {
    gBox = "no-printer";
  } else if (row.find("*** ERROR ***") != std::string::npos) {
    gBox = "failed";
  }
  return gHeadless.readKey();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: editor_print_probe NAME\n", stderr);
    return 2;
  }
  platform::ResetConsole();
  platform::UseHeadless();
  gHeadless = platform::HeadlessBackend();
  platform::ConsoleBackend b = gHeadless;
  b.readKey = ReadKeyWatchingForBoxes;
  platform::SetConsoleBackend(b);
  program::Program probed;
  probed.ProgramName = argv[1];
  probed.flags.SourceExists = true;
  // If a box comes (the notice of a line cut when the text opens, the failure of F1), Home
  // is the key that closes it; otherwise Home does nothing at column 2.
  platform::HeadlessKeys(platform::ExtendedKey(platform::scan::kHome) + platform::ExtendedKey(platform::scan::kF1) + platform::ExtendedKey(platform::scan::kHome) +
                         "Z" + platform::ExtendedKey(platform::scan::kF2) + "\x1B" + "n");
  editor::RunEditor(probed);
  std::printf("failure-box=%s\n", gBox);
  return 0;
}
