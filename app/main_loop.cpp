// Main loop: one pass per program or per return from the editor, each ending in what comes
// next; the name prompt and the questions that lead to the editor or to another program.
#include "app/main_loop.h"

#include "console/execution_menu.h"
#include "console/main_screen.h"
#include "datapath/datapath_view.h"
#include "editor/editor.h"
#include "machine/machine.h"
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

void LoadProgram() {
  program::LoadObjectImage();
  program::LoadLinkMap();
  ShowProgramName();
}

// How a pass ends: with the name prompt, with the same program loaded afresh, or with the end
// of the program.
enum class Next { AskName, SameProgram, End };

Next RunSimulator() {
  program::LoadSourceListing();
  const console::Simulation simulation{machine::Machine(), program::ProgramFiles()};
  switch (console::StartSimulation(simulation, {datapath::RunDataPathView})) {
    case console::SimulatorEnd::Leave: return Next::End;
    case console::SimulatorEnd::OtherProgram:
      program::Flags().SourceExists = false;
      return Next::AskName;
    case console::SimulatorEnd::Edit:
      EditProgram();
      return Next::SameProgram;
  }
  return Next::End;
}

// One pass: a program by name unless one is current, the editor when it is new or not
// assembled, and the simulator once it is.
Next Pass() {
  program::FileFlags& flags = program::Flags();
  program::ReleaseAllDynamicMemory();
  toolkit::AllocateScreenSave();
  console::DrawMainScreen();
  // Leaving the editor always brings one more pass, whatever is answered after it.
  bool edited = false;
  if (!flags.SourceExists) {
    switch (AskFileName()) {
      case Answer::HasSource: break;
      case Answer::Edit:
        EditProgram();
        console::DrawMainScreen();
        flags.SourceExists = true;
        edited = true;
        break;
      case Answer::Another: return Next::AskName;
      case Answer::End: return Next::End;
    }
  }
  program::CheckAssembled();
  if (flags.IsAssembled) {
    LoadProgram();
    return RunSimulator();
  }
  switch (AskNotAssembled()) {
    case Answer::Edit:
      EditProgram();
      console::DrawMainScreen();
      edited = true;
      break;
    case Answer::Another:
      flags.SourceExists = false;
      return Next::AskName;
    case Answer::HasSource:
    case Answer::End: break;
  }
  // The source may have been assembled meanwhile, by the editor or outside.
  program::CheckAssembled();
  if (flags.IsAssembled) {
    LoadProgram();
    return RunSimulator();
  }
  return edited ? Next::SameProgram : Next::End;
}

}  // namespace

void ShowProgramName() {
  platform::GotoXY(65, 25);
  // As typed: bytes of the name field, all printable 7-bit characters.
  platform::Write(program::SourceFileName());
}

Answer AskFileName() {
  toolkit::SaveScreen();
  toolkit::ClearMessageLines();
  toolkit::SetMessageLine(1, kAskName);
  toolkit::ShowMessageBox(10, 12, 1);
  toolkit::ReadField(46, 13, kNameLength, toolkit::FieldClass::NameChars);
  if (toolkit::FieldText().empty()) EndNormally();
  program::ProgramName() = toolkit::FieldText();
  toolkit::RestoreScreen();
  program::CheckSourceExists();
  if (program::Flags().SourceExists) return Answer::HasSource;
  if (Ask(kNewFile, 12)) return Answer::Edit;
  // After a no to the editor: another program, or the end.
  return Ask(kAnotherAfterNew, 12) ? Answer::Another : Answer::End;
}

Answer AskNotAssembled() {
  if (Ask(kNotAssembled, 11)) return Answer::Edit;
  return Ask(kAnotherAfterNotAssembled, 11) ? Answer::Another : Answer::End;
}

void EditProgram() {
  program::ReleaseAllDynamicMemory();
  editor::RunEditor();
  toolkit::AllocateScreenSave();
  platform::ClearScreen();
}

void MainLoop() {
  while (Pass() != Next::End) {
  }
  platform::ClearScreen();
  program::ReleaseAllDynamicMemory();
}

}  // namespace app
