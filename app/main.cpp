// The program's entry: answer --help and --version, or take the terminal, greet the user and
// run the main loop.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "app/main_loop.h"
#include "app/startup.h"
#include "platform/model/console.h"
#include "platform/system/process.h"
#include "platform/user_interface.h"

namespace {

constexpr int kUsageExit = 2;
constexpr int kWriteFailedExit = 1;

constexpr std::string_view kUsageLine = "uso: tarkino [--help | --version]\n";
constexpr std::string_view kVersionText = "tarkino " TARKINO_VERSION "\n";
constexpr std::string_view kHelpText =
    "uso: tarkino [--help | --version]\n"
    "\n"
    "Simulador didáctico del ordenador TARKINO: un acumulador, palabras de 12 bits,\n"
    "512 palabras de memoria y ocho instrucciones. Incluye un editor, un ensamblador\n"
    "y la ejecución instrucción a instrucción, con la ruta de datos ciclo a ciclo.\n"
    "\n"
    "Sin argumentos, pide el nombre de un programa: NOMBRE.TRK (el fuente),\n"
    "NOMBRE.OBJ y NOMBRE.LNK, en la carpeta actual. Necesita un terminal de al\n"
    "menos 80 columnas y 25 filas.\n"
    "\n"
    "  --help     muestra esta ayuda y termina\n"
    "  --version  muestra la versión y termina\n"
    "\n"
    "Sin pantalla: tarkino-asm NOMBRE ensambla y tarkino-run NOMBRE ejecuta.\n"
    "Manual: man tarkino.\n";
constexpr std::string_view kExamplesLead = "Programas de ejemplo (cópielos a una carpeta propia): ";
// TERM itself is not echoed: it could hold bytes that drive the terminal.
const char* const kNeedsCursorText =
    "tarkino: este tipo de terminal (TERM) no puede situar el cursor en la pantalla.\n"
    "Use un terminal completo, por ejemplo: TERM=xterm tarkino\n";
const char* const kNeedsTerminalText =
    "tarkino: necesita un terminal (la entrada y la salida deben ser un terminal).\n";

// Writes the whole text to standard output; false when it did not get there (a full disk,
// a closed pipe), which a script should be able to tell.
bool PrintToStdout(std::string_view text) {
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  return std::fflush(stdout) == 0 && written;
}

// The installed examples, found from where this program is installed (the same layout under
// /usr, /usr/local or any other prefix); empty when there are none, as in a build folder.
std::string InstalledExamplesDir() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const std::filesystem::path dir =
      (self.parent_path() / TARKINO_EXAMPLES_FROM_BINDIR).lexically_normal();
  return std::filesystem::is_directory(dir, ec) ? dir.string() : std::string();
}

std::string HelpText() {
  std::string text(kHelpText);
  if (const std::string examples = InstalledExamplesDir(); !examples.empty()) {
    text += std::string(kExamplesLead) + examples + "\n";
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    const std::string_view argument = argv[1];
    if (argc == 2 && argument == "--version") return PrintToStdout(kVersionText) ? 0 : kWriteFailedExit;
    if (argc == 2 && argument == "--help") return PrintToStdout(HelpText()) ? 0 : kWriteFailedExit;
    // The argument itself is not echoed: it could hold bytes that drive the terminal.
    std::fwrite(kUsageLine.data(), 1, kUsageLine.size(), stderr);
    return kUsageExit;
  }
  platform::ResetConsole();
  switch (platform::StartUserInterface()) {
    case platform::InterfaceStart::Started:
      break;
    case platform::InterfaceStart::NoCursorAddressing:
      std::fputs(kNeedsCursorText, stderr);
      return kUsageExit;
    case platform::InterfaceStart::NotATerminal:
      std::fputs(kNeedsTerminalText, stderr);
      return 1;
  }
  app::StartUp();
  app::Session session;
  app::MainLoop(session);
  platform::EndProgram(0);
}
