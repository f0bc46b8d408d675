// Main loop: one pass per program or per return from the editor, steered by the main-loop
// flags; the name prompt and the questions that lead to the editor or to another program.
#include "app/main_loop.h"

#include "console/execution_menu.h"
#include "console/main_screen.h"
#include "datapath/datapath_view.h"
#include "editor/editor.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/process.h"
#include "program/fatal_io.h"
#include "program/program_files.h"
#include "program/program_name.h"
#include "toolkit/toolkit.h"

namespace app {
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
  program::ReleaseAllDynamicMemory();
  platform::EndProgram(0);
}

// One question box on the main screen, left there until the screen is redrawn.
bool Ask(const char* text, int column) {
  toolkit::ClearMessageLines();
  toolkit::SetMessageLine(1, text);
  toolkit::ShowMessageBox(column, 12, 1);
  return toolkit::AskYesNo();
}

void AskForAnother(const char* text, int column) {
  if (Ask(text, column)) {
    program::Flags().StartOver = true;
    program::Flags().SourceExists = false;
  }
}

void LoadProgram() {
  program::LoadObjectImage();
  program::LoadLinkMap();
  program::Flags().ProgramLoaded = true;
  ShowProgramName();
}

}  // namespace

void ShowProgramName() {
  platform::GotoXY(65, 25);
  // As typed: bytes of the name field, all printable 7-bit characters.
  platform::Write(program::SourceFileName());
}

void AskFileName() {
  toolkit::SaveScreen();
  toolkit::ClearMessageLines();
  toolkit::SetMessageLine(1, kAskName);
  toolkit::ShowMessageBox(10, 12, 1);
  toolkit::ReadField(46, 13, kNameLength, toolkit::FieldClass::NameChars);
  if (toolkit::FieldText().empty()) EndNormally();
  program::ProgramName() = toolkit::FieldText();
  toolkit::RestoreScreen();
  program::CheckSourceExists();
  if (program::Flags().SourceExists) return;
  if (Ask(kNewFile, 12)) {
    program::Flags().WantEditor = true;
    return;
  }
  AskForAnother(kAnotherAfterNew, 12);
}

void AskNotAssembled() {
  if (Ask(kNotAssembled, 11)) {
    program::Flags().WantEditor = true;
    return;
  }
  AskForAnother(kAnotherAfterNotAssembled, 11);
}

void EditProgram() {
  program::ReleaseAllDynamicMemory();
  editor::RunEditor();
  toolkit::AllocateScreenSave();
  platform::ClearScreen();
}

void MainLoop() {
  program::MainLoopFlags& flags = program::Flags();
  const console::SimulatorHooks hooks{EditProgram, datapath::RunDataPathView};
  do {
    program::ReleaseAllDynamicMemory();
    flags.StartOver = false;
    flags.IsAssembled = false;
    flags.WantEditor = false;
    flags.ProgramLoaded = false;
    toolkit::AllocateScreenSave();
    console::DrawMainScreen();
    if (!flags.SourceExists) AskFileName();
    if (flags.WantEditor) {
      EditProgram();
      console::DrawMainScreen();
      flags.SourceExists = true;
      flags.WantEditor = false;
    }
    if (flags.SourceExists) program::CheckAssembled();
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
      program::CheckAssembled();
      if (flags.IsAssembled) LoadProgram();
    }
    if (flags.ProgramLoaded) console::StartSimulation(hooks);
  } while (flags.StartOver);
  platform::ClearScreen();
  program::ReleaseAllDynamicMemory();
}

}  // namespace app
