// Main loop: one pass per program or per return from the editor, each ending in what comes
// next; the name prompt and the questions that lead to the editor or to another program.
#include "app/main_loop.h"

#include <optional>
#include <string>
#include <vector>

#include "app/name_rules.h"

#include "console/execution_menu.h"
#include "console/main_screen.h"
#include "datapath/datapath_view.h"
#include "editor/editor.h"
#include "editor/rescue_offer.h"
#include "platform/model/console.h"
#include "platform/model/cp437.h"
#include "platform/system/files.h"
#include "platform/system/process.h"
#include "program/releases.h"
#include "program/program_files.h"
#include "program/program_name.h"
#include "toolkit/fatal_box.h"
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
constexpr size_t kBaseLength = 8;
constexpr const char* kLongNameLead = "  El nombre tiene más de 8 caracteres: el programa será ";
constexpr const char* kLongNameQuestion = "  ¿ Desea continuar con ese nombre (s/n) ?";
constexpr const char* kAnotherName = "  Pulse <RC> y escriba otro nombre.";
constexpr const char* kStaleLead = "  Aviso: la imagen objeto ";
constexpr const char* kStaleMiddle = " es anterior al texto ";
constexpr const char* kStaleFolder = "  La carpeta no permite ensamblar de nuevo: se ejecuta la imagen antigua.";
constexpr const char* kPressEnter = "  Pulse <RC> para continuar.";

[[noreturn]] void EndNormally() {
  platform::ClearScreen();
  program::ReleaseAllDynamicMemory();
  platform::EndProgram(0);
}

// One question box on the main screen, left there until the screen is redrawn.
bool Ask(const char* text, int column) {
  toolkit::ShowMessageBox(column, 12, {text});
  return toolkit::AskYesNo();
}

// A box of our own on the main screen, padded to one width, until Enter; the screen is put
// back afterwards.
// Each line of such a box ends in two blanks, a margin before the frame.
void ShowOwnBox(const std::vector<std::string>& lines) {
  std::vector<std::string> padded;
  for (const std::string& line : lines) padded.push_back(line + "  ");
  toolkit::ShowCentredBox(1, 80, 1, 25, padded);
}

void Notice(const std::vector<std::string>& lines) {
  const toolkit::ScreenSnapshot saved = toolkit::SaveScreen();
  ShowOwnBox(lines);
  toolkit::ReadKeyAmong("\r");
  saved.Restore();
}

bool AskOwn(const std::vector<std::string>& lines) {
  const toolkit::ScreenSnapshot saved = toolkit::SaveScreen();
  ShowOwnBox(lines);
  const bool yes = toolkit::AskYesNo();
  saved.Restore();
  return yes;
}

void LoadProgram(Session& s) {
  const program::Program& p = s.program;
  toolkit::CheckIo(program::LoadObjectImage(p, s.machine));
  toolkit::CheckIo(program::LoadLinkMap(s.program));
  ShowProgramName(p);
  if (p.files.ImageOlderThanText) {
    Notice({kStaleLead + program::ObjectFileName(p) + kStaleMiddle + program::SourceFileName(p) + ".", kStaleFolder,
            "", kPressEnter});
  }
}

// The name just typed, checked before anything is opened: a name cut to 8 characters is
// confirmed, one that matches an existing source only in letter case takes that source,
// and one that cannot be a program's file is refused. False: ask for a name again.
bool TakeTypedName(program::Program& p) {
  program::CutProgramName(p);
  if (p.ProgramName.size() > kBaseLength &&
      !AskOwn({kLongNameLead + program::SourceFileName(p) + ".", kLongNameQuestion})) {
    return false;
  }
  // The DOS programs this one follows found files whatever their case; where several
  // spellings exist none is guessed, and the name stays a new one.
  if (const std::string found = OtherCaseBase(program::BaseName(p)); !found.empty()) p.ProgramName = found;
  const std::string problem = NameProblem(program::BaseName(p));
  if (!problem.empty()) {
    Notice({"  " + problem, "", kAnotherName});
    return false;
  }
  return true;
}

// The program's rescue, when it has one to offer; true when the student took it and
// edited it.
bool OfferRescueAtOpen(Session& s) {
  std::optional<editor::TextBuffer> rescued =
      editor::AskToLoadRescue(program::BaseName(s.program), program::SourceFileName(s.program));
  if (!rescued) return false;
  EditProgram(s, &*rescued);
  return true;
}

// How a pass ends: with the name prompt, with the same program loaded afresh, or with the end
// of the program.
enum class Next { AskName, SameProgram, End };

Next RunSimulator(Session& s) {
  toolkit::CheckIo(program::LoadSourceListing(s.program));
  s.simulator.programName = program::BaseName(s.program);
  switch (console::StartSimulation(s.simulator, {datapath::RunDataPathView})) {
    case console::SimulatorEnd::Leave: return Next::End;
    case console::SimulatorEnd::OtherProgram:
      s.program.flags.SourceExists = false;
      return Next::AskName;
    case console::SimulatorEnd::Edit:
      EditProgram(s);
      return Next::SameProgram;
  }
  return Next::End;
}

// One pass: a program by name unless one is current, the editor when it is new or not
// assembled, and the simulator once it is.
Next Pass(Session& s) {
  program::FileFlags& flags = s.program.flags;
  program::ReleaseAllDynamicMemory();
  console::DrawMainScreen();
  // Leaving the editor always brings one more pass, whatever is answered after it.
  bool edited = false;
  if (!flags.SourceExists) {
    switch (AskFileName(s.program)) {
      case Answer::HasSource: break;
      case Answer::Edit:
        EditProgram(s);
        console::DrawMainScreen();
        flags.SourceExists = true;
        edited = true;
        break;
      case Answer::Another: return Next::AskName;
      case Answer::End: return Next::End;
    }
  }
  // A rescue newer than the source is offered before anything loads, assembled or not:
  // taken, it goes to the editor as unsaved changes.
  if (!edited && OfferRescueAtOpen(s)) {
    console::DrawMainScreen();
    edited = true;
  }
  toolkit::CheckIo(program::CheckAssembled(s.program));
  if (flags.IsAssembled) {
    LoadProgram(s);
    return RunSimulator(s);
  }
  switch (AskNotAssembled()) {
    case Answer::Edit:
      EditProgram(s);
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
  toolkit::CheckIo(program::CheckAssembled(s.program));
  if (flags.IsAssembled) {
    LoadProgram(s);
    return RunSimulator(s);
  }
  return edited ? Next::SameProgram : Next::End;
}

}  // namespace

void ShowProgramName(const program::Program& p) {
  platform::GotoXY(65, 25);
  // As typed: bytes of the name field, all printable 7-bit characters.
  platform::Write(program::SourceFileName(p));
}

Answer AskFileName(program::Program& p) {
  do {
    const toolkit::ScreenSnapshot saved = toolkit::SaveScreen();
    toolkit::ShowMessageBox(10, 12, {kAskName});
    p.ProgramName = toolkit::ReadField(46, 13, kNameLength, toolkit::FieldClass::NameChars);
    if (p.ProgramName.empty()) EndNormally();
    saved.Restore();
  } while (!TakeTypedName(p));
  toolkit::CheckIo(program::CheckSourceExists(p));
  if (p.flags.SourceExists) return Answer::HasSource;
  if (Ask(kNewFile, 12)) return Answer::Edit;
  // After a no to the editor: another program, or the end.
  return Ask(kAnotherAfterNew, 12) ? Answer::Another : Answer::End;
}

Answer AskNotAssembled() {
  if (Ask(kNotAssembled, 11)) return Answer::Edit;
  return Ask(kAnotherAfterNotAssembled, 11) ? Answer::Another : Answer::End;
}

void EditProgram(Session& s) { EditProgram(s, nullptr); }

void EditProgram(Session& s, editor::TextBuffer* rescued) {
  program::ReleaseAllDynamicMemory();
  editor::RunEditor(s.program, rescued);
  platform::ClearScreen();
}

void MainLoop(Session& s) {
  while (Pass(s) != Next::End) {
  }
  platform::ClearScreen();
  program::ReleaseAllDynamicMemory();
}

}  // namespace app
