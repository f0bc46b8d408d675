// Start-up of the simulator: main screen, welcome box until Enter.
#include "app/startup.h"

#include "console/main_screen.h"
#include "platform/console.h"
#include "toolkit/toolkit.h"

namespace app {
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
  toolkit::ClearMessageLines();
  for (int i = 0; i < 10; ++i) toolkit::SetMessageLine(i + 1, kWelcome[i]);
  toolkit::ShowMessageBox(15, 8, 10);
  toolkit::ReadKeyAmong("\r");
}

void StartUp() {
  toolkit::AllocateScreenSave();
  console::DrawMainScreen();
  toolkit::SaveScreen();
  ShowWelcome();
  toolkit::RestoreScreen();
}

}  // namespace app
