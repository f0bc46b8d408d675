// The program's entry: take the terminal, greet the user, run the main loop.
#include <cstdio>

#include "platform/console.h"
#include "platform/graphics_probe.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "program/main_loop.h"
#include "program/startup.h"

int main() {
  platform::ResetConsole();
  platform::ProbeGraphics();  // asks the terminal before curses takes it over
  if (!platform::StartTerminal()) {
    std::fputs("tarkino: necesita un terminal (la entrada y la salida deben ser un terminal).\n", stderr);
    return 1;
  }
  program::StartUp();
  program::MainLoop();
  platform::EndProgram(0);
}
