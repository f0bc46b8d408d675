// Taking over the user's screen and keyboard at start, whichever backend the program was
// linked with: the terminal, or the page in a browser.
#pragma once

#include <cstdint>

namespace platform {

enum class InterfaceStart : uint8_t {
  Started,
  NotATerminal,        // standard input or output is not a terminal
  NoCursorAddressing,  // the terminal type cannot place the cursor
};

// Makes the build's backend the console's and the graphics surface's: the terminal (asked
// first how it shows pictures), or the browser page with the program folder in its storage.
InterfaceStart StartUserInterface();

}  // namespace platform
