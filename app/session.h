// The session: everything the program works on between its start and its end, made once by
// the entry and passed by reference to the screens.
#pragma once

#include "console/execution_menu.h"
#include "machine/machine.h"
#include "program/program.h"

namespace app {

// The machine, the program loaded into it and the simulator's screen over both. A fatal error
// gives up the session's tables on its way out, so the session stays where it was made.
struct Session {
  machine::MachineState machine;
  program::Program program;
  console::Simulator simulator{machine, program.files};

  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
};

// Gives up the link map and the listing.
void ReleaseSession(Session& s);

}  // namespace app
