// Start-up of the simulator: main screen, welcome box until Enter.
#include "program/startup.h"

#include "console/main_screen.h"
#include "console/toolkit.h"
#include "platform/console.h"

namespace program {
namespace {

constexpr const char* kWelcome[10] = {
    "                                                  ",
    "                                                  ",
    "        BIENVENIDO AL SIMULADOR DE TARKINO        ",
    "                                                  ",
    "   Escriba, ensamble y ejecute sus programas.     ",
    "                                                  ",
    "                                                  ",
    "   Ayuda: README y página de manual tarkino(1).   ",
    "                                                  ",
    "   Pulse <RC> para continuar.                     ",
};

}  // namespace

void ShowWelcome() {
  console::ClearMessageLines();
  for (int i = 0; i < 10; ++i) console::SetMessageLine(i + 1, kWelcome[i]);
  console::ShowMessageBox(15, 8, 10);
  console::ReadKeyAmong("\r");
}

void StartUp() {
  console::AllocateScreenSave();
  console::DrawMainScreen();
  console::SaveScreen();
  ShowWelcome();
  console::RestoreScreen();
}

}  // namespace program
