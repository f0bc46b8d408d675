// Start-up of the simulator: main screen, welcome box until Enter, and the rescues that an
// earlier session had to leave in the state folder, as long as they wait for an answer.
#include "app/startup.h"

#include <string>
#include <vector>

#include "console/main_screen.h"
#include "platform/model/console.h"
#include "platform/system/rescue.h"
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

constexpr const char* kStateRescueLead = "  Texto sin salvar de una sesión anterior, guardado en:  ";
constexpr const char* kStateRescueMoreLead = "  y ";
constexpr const char* kStateRescueMoreTail = " ficheros más en la misma carpeta.  ";
constexpr const char* kStateRescueEnd = "  Pulse <RC> para continuar.  ";
constexpr const char* kStateRescueOwner = "      del programa ";
constexpr const char* kStateRescueNoOwner = "      (no dice de qué programa es)  ";
constexpr size_t kStateRescueLines = 9;  // rescues shown in the box at most, two lines each

// The name as shown: printable 7-bit characters, any other byte as "?"; a long one keeps
// its end, where the file's own name is.
std::string ShownPath(const std::string& path) {
  std::string shown;
  for (char c : path) shown += (c >= 32 && c <= 126) ? c : '?';
  constexpr size_t kRoom = 70;
  if (shown.size() > kRoom) shown = "..." + shown.substr(shown.size() - (kRoom - 3));
  return "  " + shown + "  ";
}

// The program a rescue belongs to, as the line under its name: the source's path, its end
// kept when long.
std::string OwnerLine(const std::string& owner) {
  if (owner.empty()) return kStateRescueNoOwner;
  std::string shown;
  for (char c : owner + ".TRK") shown += (c >= 32 && c <= 126) ? c : '?';
  constexpr size_t kRoom = 55;
  if (shown.size() > kRoom) shown = "..." + shown.substr(shown.size() - (kRoom - 3));
  return kStateRescueOwner + shown + "  ";
}

}  // namespace

void ShowStateRescues() {
  // Named at every start while they wait: opening their program offers them.
  const std::vector<platform::StateRescue> rescues = platform::PendingStateRescues();
  if (rescues.empty()) return;
  const toolkit::ScreenSnapshot saved = toolkit::SaveScreen();
  std::vector<std::string> lines{kStateRescueLead};
  const size_t shown = rescues.size() > kStateRescueLines ? kStateRescueLines - 1 : rescues.size();
  for (size_t i = 0; i < shown; ++i) {
    lines.push_back(ShownPath(rescues[i].path));
    lines.push_back(OwnerLine(rescues[i].owner));
  }
  if (shown < rescues.size()) {
    lines.push_back(kStateRescueMoreLead + std::to_string(rescues.size() - shown) + kStateRescueMoreTail);
  }
  lines.push_back("");
  lines.push_back(kStateRescueEnd);
  toolkit::ShowCentredBox(1, 80, 1, 25, lines);
  toolkit::ReadKeyAmong("\r");
  saved.Restore();
}

void ShowWelcome() {
  toolkit::ShowMessageBox(15, 8, {kWelcome[0], kWelcome[1], kWelcome[2], kWelcome[3], kWelcome[4],
                                 kWelcome[5], kWelcome[6], kWelcome[7], kWelcome[8], kWelcome[9]});
  toolkit::ReadKeyAmong("\r");
}

void StartUp() {
  console::DrawMainScreen();
  const toolkit::ScreenSnapshot saved = toolkit::SaveScreen();
  ShowWelcome();
  saved.Restore();
  ShowStateRescues();
}

}  // namespace app
