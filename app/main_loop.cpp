// Main loop: one pass per program or per return from the editor, steered by the main-loop
// flags; the name prompt and the questions that lead to the editor or to another program.
#include "program/main_loop.h"

#include "console/execution_menu.h"
#include "console/main_screen.h"
#include "console/toolkit.h"
#include "datapath/datapath_view.h"
#include "editor/editor.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/process.h"
#include "program/fatal_io.h"
#include "program/program_files.h"
#include "program/program_name.h"

namespace program {
namespace {

constexpr const char* kAskName = "Nombre del fichero fuente (.TRK) :                        ";
constexpr const char* kNewFile = "  Archivo nuevo. ¿ Desea entrar al editor (s/n) ?  ";
constexpr const char* kAnotherAfterNew = "        ¿ Desea cargar otro programa (s/n)?        ";
constexpr const char* kNotAssembled = " Programa no ensamblado.  ¿ Quiere entrar al editor (s/n) ? ";
constexpr const char* kAnotherAfterNotAssembled =
    "             ¿ Desea cargar otro programa (s/n)?            ";
constexpr int kNameLength = 12;

[[noreturn]] void EndNormally() {
  platform::ClearScreen();
  ReleaseAllDynamicMemory();
  platform::EndProgram(0);
}

// One question box on the main screen, left there until the screen is redrawn.
bool Ask(const char* text, int column) {
  console::ClearMessageLines();
  console::SetMessageLine(1, text);
  console::ShowMessageBox(column, 12, 1);
  return console::AskYesNo();
}

void AskForAnother(const char* text, int column) {
  if (Ask(text, column)) {
    Flags().StartOver = true;
    Flags().SourceExists = false;
  }
}

void LoadProgram() {
  LoadObjectImage();
  LoadLinkMap();
  Flags().ProgramLoaded = true;
  ShowProgramName();
}

}  // namespace

void ShowProgramName() {
  platform::GotoXY(65, 25);
  // As typed: bytes of the name field, all printable 7-bit characters.
  platform::Write(SourceFileName());
}

void AskFileName() {
  console::SaveScreen();
  console::ClearMessageLines();
  console::SetMessageLine(1, kAskName);
  console::ShowMessageBox(10, 12, 1);
  console::ReadField(46, 13, kNameLength, console::FieldClass::NameChars);
  if (console::FieldText().empty()) EndNormally();
  ProgramName() = console::FieldText();
  console::RestoreScreen();
  CheckSourceExists();
  if (Flags().SourceExists) return;
  if (Ask(kNewFile, 12)) {
    Flags().WantEditor = true;
    return;
  }
  AskForAnother(kAnotherAfterNew, 12);
}

void AskNotAssembled() {
  if (Ask(kNotAssembled, 11)) {
    Flags().WantEditor = true;
    return;
  }
  AskForAnother(kAnotherAfterNotAssembled, 11);
}

void EditProgram() {
  ReleaseAllDynamicMemory();
  editor::RunEditor();
  console::AllocateScreenSave();
  platform::ClearScreen();
}

void MainLoop() {
  MainLoopFlags& flags = Flags();
  const console::SimulatorHooks hooks{EditProgram, datapath::RunDataPathView};
  do {
    ReleaseAllDynamicMemory();
    flags.StartOver = false;
    flags.IsAssembled = false;
    flags.WantEditor = false;
    flags.ProgramLoaded = false;
    console::AllocateScreenSave();
    console::DrawMainScreen();
    if (!flags.SourceExists) AskFileName();
    if (flags.WantEditor) {
      EditProgram();
      console::DrawMainScreen();
      flags.SourceExists = true;
      flags.WantEditor = false;
    }
    if (flags.SourceExists) CheckAssembled();
    if (flags.IsAssembled) {
      LoadProgram();
    } else if (flags.SourceExists) {
      AskNotAssembled();
    }
    if (flags.WantEditor) {
      EditProgram();
      flags.SourceExists = true;
      console::DrawMainScreen();
    }
    if (flags.SourceExists && !flags.IsAssembled) {
      CheckAssembled();
      if (flags.IsAssembled) LoadProgram();
    }
    if (flags.ProgramLoaded) console::StartSimulation(hooks);
  } while (flags.StartOver);
  platform::ClearScreen();
  ReleaseAllDynamicMemory();
}

}  // namespace program
