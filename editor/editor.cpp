// The editor's screen, its key loop and its commands: print, save, assemble, leave.
#include "editor/editor.h"

#include "editor/load_notice.h"
#include "editor/rescue_offer.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "assembler/assembler.h"
#include "editor/error_marks.h"
#include "editor/paste.h"
#include "formats/assembly_files.h"
#include "formats/file_names.h"
#include "formats/source_text.h"
#include "platform/model/console.h"
#include "platform/model/cp437.h"
#include "platform/system/printer.h"
#include "platform/system/process.h"
#include "platform/system/rescue.h"
#include "program/program_name.h"
#include "program/releases.h"
#include "toolkit/fatal_box.h"
#include "toolkit/toolkit.h"

namespace editor {
namespace {

constexpr std::string_view kLegendF1 = "F1";
constexpr std::string_view kLegendF2 = "F2";
constexpr std::string_view kLegendF3 = "F3";
constexpr std::string_view kLegendEsc = "ESC";
constexpr std::string_view kLegendPrint = "-IMPRIME";
constexpr std::string_view kLegendSave = "-SALVA";
constexpr std::string_view kLegendAssemble = "-ENSAMBLA";
constexpr std::string_view kLegendLeave = "-SALIR";
constexpr std::string_view kLegendLine = "Lin. ";
constexpr std::string_view kLegendColumn = "Col. ";
constexpr int kLegendRow = 25;
constexpr int kLineNumberColumn = 66;
constexpr int kColumnNumberColumn = 76;

constexpr std::string_view kAssembling = "     E N S A M B L A N D O     ";
constexpr std::string_view kAssembledOk = " Ensamblado correcto. <ESC> para volver a editar. ";
constexpr std::string_view kSaveQuestion = "  ¿ Salvar el archivo. ? (s/n)  ";
constexpr std::string_view kErrorHeading = "   E R R O R E S    D E T E C T A D O S   E N   :  ";
constexpr std::string_view kErrorLead = "*** ERROR *** en linea nº ";
constexpr std::string_view kMoreErrors = "   Pulse <RC> para ver más errores.";
constexpr std::string_view kBackToEditor = "   Pulse <RC> para ir al Editor.";
constexpr size_t kErrorsPerPage = 20;

constexpr std::string_view kPasteCut = " El texto pegado era demasiado largo: solo se ha pegado su primer megabyte. ";
constexpr std::string_view kPressAKey = " Pulse una tecla para continuar. ";

// What a failed save, print or read says: the cause as the fatal box words it, but without
// "FATAL", since the editing goes on.
constexpr std::string_view kCauseTooManyFiles = " *** ERROR *** : Demasiados ficheros abiertos. ";
constexpr std::string_view kCauseAccessDenied = " *** ERROR *** : Acceso a fichero denegado. ";
constexpr std::string_view kCauseInvalidAccess = " *** ERROR *** : Código de acceso inválido. ";
constexpr std::string_view kCauseDiskFull = " *** ERROR *** : Disco lleno. ";
constexpr std::string_view kCauseNoPrinter = " *** ERROR *** : No hay impresora. ";
constexpr std::string_view kCausePrinterFailed = " *** ERROR *** : La impresora no ha aceptado el texto. ";
constexpr std::string_view kCauseDevice = " *** ERROR *** en acceso a periférico. ";
constexpr std::string_view kNotSaved = " No se ha salvado el archivo. El texto sigue en el editor. ";
constexpr std::string_view kNotPrinted = " No se ha impreso. El texto sigue en el editor. ";
constexpr std::string_view kNotRead = " No se ha leído el archivo. El texto sigue en el editor. ";
constexpr std::string_view kNotAssembled = " No se ha ensamblado. El texto sigue en el editor. ";
// The ways out of a failed save that keep the text.
constexpr std::string_view kSaveElsewhere = " O: otro nombre.  C: copia en la carpeta de estado. ";
constexpr std::string_view kOtherNamePrompt = " Salvar con otro nombre (.TRK) :              ";
constexpr std::string_view kNotSavedYet = " El texto sigue en el editor, sin salvar. ";
constexpr std::string_view kSourceUnchanged = " El fuente no ha cambiado; el texto sigue en el editor. ";
// Over the save question when the text has changes, and when no copy could be kept.
constexpr std::string_view kUnsavedChanges = "  Hay cambios sin salvar: con n quedan en un fichero de rescate.  ";
constexpr size_t kUnsavedChangesIndent = 17;
constexpr std::string_view kPrinted = " Texto enviado a la impresora. ";

std::string_view FailureCause(platform::IoResult code) {
  switch (code) {
    case platform::kIoTooManyOpenFiles: return kCauseTooManyFiles;
    case platform::kIoAccessDenied: return kCauseAccessDenied;
    case platform::kIoInvalidAccess: return kCauseInvalidAccess;
    case platform::kIoDiskFull: return kCauseDiskFull;
    case platform::kIoNoPrinter: return kCauseNoPrinter;
    case platform::kIoPrinterFailure: return kCausePrinterFailed;
    default: return kCauseDevice;
  }
}

constexpr uint8_t kBoxTopLeft = 0xDA, kBoxHorizontal = 0xC4, kBoxTopRight = 0xBF,
                  kBoxVertical = 0xB3, kBoxBottomLeft = 0xC0, kBoxBottomRight = 0xD9;

// The editor whose text a hang-up rescues: the handlers of those signals take no argument.
const Editor* gRescued = nullptr;

void ReleaseEditorText(void* owner) { static_cast<Editor*>(owner)->Text = TextBuffer{}; }

// Runs from the signal handlers of a hang-up or termination; the edits that change the
// text hold those signals, so the text is whole here.
void RescueUnsavedText() {
  const Editor* e = gRescued;
  if (e != nullptr && e->Text.Modified) platform::WriteRescue(e->Text.Lines);
}

// The rescue stands ready exactly while the text holds changes that are not on disk.
void UpdateRescue(const Editor& e) {
  if (e.Text.Modified) {
    gRescued = &e;
    platform::SetRescueHook(RescueUnsavedText);
  } else {
    platform::SetRescueHook(nullptr);
  }
}

void WriteAt(int column, int row, std::string_view cp437) {
  platform::GotoXY(column, row);
  platform::Write(cp437);
}

void ShowPosition(const EditorState& s) {
  std::string line = std::to_string(s.CurrentLineNo % 10000);
  if (line.size() < 3) line.insert(0, 3 - line.size(), ' ');
  WriteAt(kLineNumberColumn, kLegendRow, "    ");
  WriteAt(kLineNumberColumn, kLegendRow, line);
  WriteAt(kColumnNumberColumn, kLegendRow, "  ");
  WriteAt(kColumnNumberColumn, kLegendRow, std::to_string(s.CursorColumn - 1));
}

// Takes one key, both bytes of an extended one, so that it does not reach the text.
void TakeKey() {
  if (platform::ReadKey() == 0) platform::ReadKey();
}

void ShowOneLineBox(int column, int row, std::string_view utf8) {
  toolkit::ShowMessageBox(column, row, {utf8});
}

// The parts one after the other (appended: GCC 12 takes some concatenations for overlapping
// copies when it optimises).
std::string Joined(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (std::string_view p : parts) s.append(p);
  return s;
}

// A notice over the window as the text stands, until a key (which it takes).
void ShowNotice(const Editor& e, const std::vector<std::string>& lines) {
  RenderWindow(e);
  ShowPosition(e.State);
  const toolkit::ScreenSnapshot screen = toolkit::SaveScreen();
  toolkit::ShowCentredBox(1, 79, kFirstTextRow, kLastTextRow, lines);
  TakeKey();
  screen.Restore();
  platform::NormalVideo();
}

// After a paste, once, what it could not insert as it came: lines split, characters left
// out, a paste cut at its limit. Over the window with the paste drawn in it.
void ShowPasteNotice(const Editor& e, const PasteOutcome& pasted, bool cut) {
  std::vector<std::string> lines;
  if (cut) lines.emplace_back(kPasteCut);
  const size_t split = pasted.splitLines, dropped = pasted.droppedChars;
  if (split == 1) lines.emplace_back(" 1 línea pegada tenía más de 77 caracteres: se ha partido. ");
  if (split > 1) {
    lines.emplace_back(" ").append(std::to_string(split)).append(" líneas pegadas tenían más de 77 caracteres: se han partido. ");
  }
  if (dropped == 1) lines.emplace_back(" Se ha omitido 1 carácter que el editor no admite. ");
  if (dropped > 1) {
    lines.emplace_back(" Se han omitido ").append(std::to_string(dropped)).append(" caracteres que el editor no admite. ");
  }
  AppendPasteLineNames(pasted, lines);
  if (lines.empty()) return;
  lines.emplace_back(kPressAKey);
  ShowNotice(e, lines);
}

// When the file holds what the editor does not show as it is, one box says what it keeps,
// before the first key: the file itself changes only when the text is saved.
void ShowLoadNotice(const Editor& e, const LoadReport& loaded, const std::string& source) {
  if (!loaded.Any()) return;
  std::vector<std::string> lines;
  lines.push_back(Joined({" El editor no puede mostrar ", ShownName(source), " tal como es: "}));
  AppendConversionNotice(loaded, lines);
  if (loaded.LongLines == 1) lines.emplace_back(" 1 línea de más de 77 caracteres: quedan sus 77 primeros. ");
  if (loaded.LongLines > 1) {
    lines.push_back(Joined({" ", std::to_string(loaded.LongLines), " líneas de más de 77 caracteres: quedan sus 77 primeros. "}));
  }
  if (loaded.LinesAfterCtrlZ > 0) {
    lines.push_back(Joined({" Un Ctrl-Z termina el texto tras la línea ", std::to_string(loaded.CtrlZLine), ": "}));
    lines.push_back(loaded.LinesAfterCtrlZ == 1
                        ? std::string("   no se carga la línea que le sigue. ")
                        : Joined({"   no se cargan las ", std::to_string(loaded.LinesAfterCtrlZ), " líneas que le siguen. "}));
  }
  if (loaded.ControlLines == 1) lines.emplace_back(" 1 línea con caracteres de control: quedan, vistos como símbolos. ");
  if (loaded.ControlLines > 1) {
    lines.push_back(Joined({" ", std::to_string(loaded.ControlLines), " líneas con caracteres de control: quedan, vistos como símbolos. "}));
  }
  lines.emplace_back(" El archivo no cambia mientras no lo salve. ");
  lines.emplace_back(kPressAKey);
  ShowNotice(e, lines);
}

// The save question over a text with changes: the same question, under a line of its own
// that says what a no does with them. True for yes.
bool AskSaveWithChanges() {
  const std::string question = Joined({std::string(kUnsavedChangesIndent, ' '), kSaveQuestion});
  toolkit::ShowMessageBox(12, 12, {kUnsavedChanges, question});
  return toolkit::AskYesNo();
}

// The name for a save under another name, as the name prompt takes a program's: cut at its
// first ".", at most 8 characters, and ".TRK"; "" when nothing was typed.
std::string OtherSourceName() {
  const toolkit::ScreenSnapshot saved = toolkit::SaveScreen();
  toolkit::ShowMessageBox(12, 12, {kOtherNamePrompt});
  std::string name = toolkit::ReadField(46, 13, 12, toolkit::FieldClass::NameChars);
  saved.Restore();
  name = name.substr(0, name.find('.'));
  if (name.empty()) return {};
  return name.substr(0, 8) + ".TRK";
}

// A result over the editor until a key: where the text went, or that it did not.
void ShowWhereItWent(const std::vector<std::string_view>& lines) {
  const toolkit::ScreenSnapshot saved = toolkit::SaveScreen();
  const std::vector<std::string> text(lines.begin(), lines.end());
  toolkit::ShowCentredBox(1, 79, kFirstTextRow, kLastTextRow, text);
  TakeKey();
  saved.Restore();
  platform::NormalVideo();
}

void SaveUnderOtherName(const Editor& e) {
  const std::string name = OtherSourceName();
  if (name.empty()) return;
  if (platform::ProbeFile(name).kind != platform::ProbeKind::Missing) {
    const std::string exists = Joined({" Ya existe ", ShownName(name), ": no se ha tocado. "});
    ShowWhereItWent({exists, kNotSavedYet, kPressAKey});
    return;
  }
  platform::HoldTerminationSignals();
  const platform::IoResult r = formats::WriteSourceLines(name, e.Text.Lines);
  platform::ReleaseTerminationSignals();
  if (r == platform::kIoOk) {
    const std::string went = Joined({" Texto guardado en ", ShownName(name), ". "});
    ShowWhereItWent({went, kSourceUnchanged, kPressAKey});
  } else {
    ShowWhereItWent({FailureCause(r), kNotSavedYet, kPressAKey});
  }
}

void SaveInStateFolder(const Editor& e) {
  if (KeepCopyInStateFolder(e.Text.Lines)) {
    const std::string went = Joined({" ", ShownName(platform::LastRescuePath()), " "});
    ShowWhereItWent({" Texto guardado en: ", went, kSourceUnchanged, kPressAKey});
  } else {
    ShowWhereItWent({" No se ha podido guardar en la carpeta de estado. ", kNotSavedYet, kPressAKey});
  }
}

void CreateEmptySource(const std::string& name) {
  platform::TextWriter writer;
  toolkit::CheckIo(platform::CreateText(name, writer));
  toolkit::CheckIo(platform::CloseTextWrite(writer));
}

// The frame and legend again; the loop draws the window before the next key.
void RedrawEditor(const program::Program& p) {
  platform::NormalVideo();
  DrawEditorFrame();
  DrawKeyLegend(p);
}

// The save question after Esc. True when the editor may end: the answer was no, or the
// text was saved.
bool AskSaveOnLeave(const program::Program& p, Editor& e) {
  if (!e.Text.Modified) {
    ShowOneLineBox(25, 13, kSaveQuestion);
    if (!toolkit::AskYesNo()) return true;
  } else if (!AskSaveWithChanges()) {
    // Nothing typed is lost on a no: the text stays as a numbered rescue, where any folder
    // can take one (where none can, the no is still the student's answer).
    KeepUnsavedCopy(e.Text.Lines);
    return true;
  }
  const platform::IoResult r = SaveText(p, e);
  if (r == platform::kIoOk) return true;
  ShowSaveFailure(p, e, r);
  return false;
}

}  // namespace

void DrawEditorFrame() {
  platform::ClearScreen();
  const std::string rule(kWindowColumns, static_cast<char>(kBoxHorizontal));
  const std::string blanks(kWindowColumns, ' ');
  platform::GotoXY(1, 1);
  platform::WriteChar(kBoxTopLeft);
  platform::Write(rule);
  platform::WriteChar(kBoxTopRight);
  for (int row = kFirstTextRow; row <= kLastTextRow; ++row) {
    platform::GotoXY(1, row);
    platform::WriteChar(kBoxVertical);
    platform::Write(blanks);
    platform::WriteChar(kBoxVertical);
  }
  platform::GotoXY(1, kLastTextRow + 1);
  platform::WriteChar(kBoxBottomLeft);
  platform::Write(rule);
  platform::WriteChar(kBoxBottomRight);
}

void DrawKeyLegend(const program::Program& p) {
  platform::HighVideo();
  WriteAt(1, kLegendRow, kLegendF1);
  WriteAt(13, kLegendRow, kLegendF2);
  WriteAt(23, kLegendRow, kLegendF3);
  WriteAt(36, kLegendRow, kLegendEsc);
  platform::NormalVideo();
  WriteAt(3, kLegendRow, kLegendPrint);
  WriteAt(15, kLegendRow, kLegendSave);
  WriteAt(25, kLegendRow, kLegendAssemble);
  WriteAt(39, kLegendRow, kLegendLeave);
  WriteAt(47, kLegendRow, program::SourceFileName(p));
  WriteAt(61, kLegendRow, kLegendLine);
  WriteAt(71, kLegendRow, kLegendColumn);
}

void ShowFailureBox(platform::IoResult code, Attempt attempt) {
  const toolkit::ScreenSnapshot screen = toolkit::SaveScreen();
  toolkit::ShowMessageBox(15, 12,
                          {FailureCause(code),
                           attempt == Attempt::Save       ? kNotSaved
                           : attempt == Attempt::Print    ? kNotPrinted
                           : attempt == Attempt::Assemble ? kNotAssembled
                                                          : kNotRead,
                           kPressAKey});
  TakeKey();
  screen.Restore();
  platform::NormalVideo();
}

namespace {

// Whether the file holds exactly the bytes a save of `lines` would write. A save of such a
// text leaves the file alone, so its time (and so whether its image still belongs to it)
// does not change; a file that cannot be read is simply written.
bool FileHoldsLines(const std::string& name, const std::vector<std::string>& lines) {
  size_t size = 0;
  for (const std::string& line : lines) size += line.size() + 2;
  const platform::FileProbe probe = platform::ProbeFile(name);
  if (probe.kind != platform::ProbeKind::Regular || probe.bytes != size) return false;
  std::string bytes;
  if (platform::ReadWholeFile(name, size + 1, bytes).outcome != platform::WholeRead::Ok) return false;
  std::string wanted;
  wanted.reserve(size);
  for (const std::string& line : lines) wanted.append(line).append("\r\n");
  return bytes == wanted;
}

}  // namespace

void ShowSaveFailure(const program::Program&, const Editor& e, platform::IoResult code) {
  const toolkit::ScreenSnapshot saved = toolkit::SaveScreen();
  toolkit::ShowMessageBox(15, 12, {FailureCause(code), kNotSaved, kSaveElsewhere, kPressAKey});
  uint8_t key = platform::ReadKey();
  if (key == 0) {
    platform::ReadKey();
    key = 0;
  }
  saved.Restore();
  platform::NormalVideo();
  if (key == 'o' || key == 'O') SaveUnderOtherName(e);
  if (key == 'c' || key == 'C') SaveInStateFolder(e);
}

platform::IoResult SaveText(const program::Program& p, Editor& e) {
  // A hang-up in the middle waits for the save to finish: either the file is whole and
  // nothing needs rescuing, or the rescue still has the text.
  platform::HoldTerminationSignals();
  const std::string name = program::SourceFileName(p);
  const platform::IoResult r =
      FileHoldsLines(name, e.Text.Lines) ? platform::kIoOk : formats::WriteSourceLines(name, e.Text.Lines);
  if (r == platform::kIoOk) MarkSaved(e);
  UpdateRescue(e);
  platform::ReleaseTerminationSignals();
  return r;
}

platform::IoResult PrintText(const Editor& e) {
  // The text's code page 437 letters go to the spooler as their characters.
  std::vector<std::string> lines;
  lines.reserve(e.Text.Lines.size());
  for (const std::string& line : e.Text.Lines) lines.push_back(platform::Utf8FromCp437(line));
  return platform::PrintLines(lines);
}

platform::IoResult AssembleFiles(const std::string& base, std::vector<assembler::ErrorEntry>& errors) {
  errors.clear();
  std::vector<std::string> lines;
  const platform::IoResult r = formats::ReadStatementLines(formats::SourceFileOf(base), assembler::kLineKeep, lines);
  if (r != platform::kIoOk) return r;
  const assembler::Assembly a = assembler::Assemble(lines);
  errors = a.Errors;
  return formats::WriteAssemblyFiles(base, a.LinkMap, !a.PassTwoRan, a.Errors.empty() ? &a.Image : nullptr);
}

bool AssembleText(const program::Program& p, Editor& e) {
  const platform::IoResult saved = SaveText(p, e);
  if (saved != platform::kIoOk) {
    ShowSaveFailure(p, e, saved);
    return false;
  }
  const toolkit::ScreenSnapshot screen = toolkit::SaveScreen();
  ShowOneLineBox(25, 10, kAssembling);
  // The page reaches the terminal when the program looks at the keyboard: this shows
  // the box while the assembler works.
  (void)platform::KeyPressed();
  std::vector<assembler::ErrorEntry> errors;
  const platform::IoResult assembled = AssembleFiles(program::BaseName(p), errors);
  if (assembled != platform::kIoOk) {
    // As a failed save: the box, then editing goes on with the text as it was.
    screen.Restore();
    platform::NormalVideo();
    ShowFailureBox(assembled, Attempt::Assemble);
    return false;
  }
  KeepErrors(e, errors);
  if (!errors.empty()) {
    ShowErrorList(p, errors);
  } else {
    ShowOneLineBox(15, 10, kAssembledOk);
    toolkit::ReadKeyAmong("\x1b");
  }
  screen.Restore();
  platform::NormalVideo();
  return true;
}

void ShowErrorHeader(const program::Program& p) {
  platform::ClearScreen();
  platform::TextBackground(platform::kLightGrey);
  platform::TextColor(platform::kBlue);
  platform::Write(platform::Cp437(kErrorHeading));
  platform::Write(program::SourceFileName(p) + "   ");
  platform::LineEnd();
  platform::TextBackground(platform::kBlack);
  platform::TextColor(platform::kLightGrey);
  platform::LineEnd();
}

void ShowErrorList(const program::Program& p, const std::vector<assembler::ErrorEntry>& errors) {
  const std::string lead = platform::Cp437(kErrorLead);
  const size_t pages = (errors.size() + kErrorsPerPage - 1) / kErrorsPerPage;
  for (size_t page = 0; page < pages; ++page) {
    ShowErrorHeader(p);
    const size_t first = page * kErrorsPerPage;
    const size_t last = std::min(errors.size(), first + kErrorsPerPage);
    for (size_t i = first; i < last; ++i) {
      platform::Write(lead);
      platform::Write(std::to_string(errors[i].LineNo));
      platform::Write(" : ");
      platform::Write(platform::Cp437(assembler::ErrorMessage(errors[i].Code)));
      platform::LineEnd();
    }
    platform::LineEnd();
    platform::LineEnd();
    platform::Write(platform::Cp437(page + 1 < pages ? kMoreErrors : kBackToEditor));
    toolkit::ReadKeyAmong("\r");
  }
}

void EditorLoop(const program::Program& p, Editor& e) {
  for (;;) {
    // The one place the window is drawn: from the text and cursor as the last key left them.
    RenderWindow(e);
    if (!DrawErrorMarks(p, e)) ShowPosition(e.State);
    platform::GotoXY(e.State.CursorColumn, e.State.CursorRow);
    uint8_t key = platform::ReadKey();
    const bool extended = key == 0;
    if (extended) key = platform::ReadKey();
    if (extended && TakeErrorKey(p, e, key)) continue;

    platform::HoldTerminationSignals();
    const Command command = DispatchKey(e, key, extended);
    platform::Paste paste;
    PasteOutcome pasted;
    if (command == Command::Paste) {
      paste = platform::TakePaste();
      pasted = InsertPaste(e, paste.utf8);
    }
    UpdateRescue(e);
    platform::ReleaseTerminationSignals();
    FollowEdits(e);

    platform::IoResult r = platform::kIoOk;
    switch (command) {
      case Command::None:
        break;
      case Command::Print:
        r = PrintText(e);
        if (r != platform::kIoOk) ShowFailureBox(r, Attempt::Print);
        if (r == platform::kIoOk) ShowNotice(e, {std::string(kPrinted), std::string(kPressAKey)});
        break;
      case Command::Save:
        r = SaveText(p, e);
        if (r != platform::kIoOk) ShowSaveFailure(p, e, r);
        break;
      case Command::Assemble:
        if (AssembleText(p, e)) {
          // The text comes back from the file just saved, so the history goes on over it;
          // a file that read back otherwise would leave nothing for it to undo.
          std::vector<std::string> saved = e.Text.Lines;
          program::ReleaseAllDynamicMemory();
          DrawEditorFrame();
          DrawKeyLegend(p);
          // A file that cannot be read back leaves the text as it was saved, with its box.
          const platform::IoResult back = ReadText(program::SourceFileName(p), e.Text);
          if (back != platform::kIoOk) e.Text.Lines = saved;
          e.State = EditorState{};
          if (e.Text.Lines != saved) StartHistory(e);
          GoToFirstError(e);
          if (back != platform::kIoOk) ShowFailureBox(back, Attempt::Read);
        }
        break;
      case Command::Paste:
        ShowPasteNotice(e, pasted, paste.cut);
        break;
      case Command::Leave:
        if (AskSaveOnLeave(p, e)) return;
        RedrawEditor(p);
        break;
    }
  }
}

void RunEditor(const program::Program& p, Editor& e) { RunEditor(p, e, nullptr); }

void RunEditor(const program::Program& p, Editor& e, TextBuffer* rescued) {
  platform::SetRescueHook(nullptr);
  e = Editor{};
  program::RegisterRelease(ReleaseEditorText, &e);
  const std::string source = program::SourceFileName(p);
  // Named now, so that the rescue needs nothing but the text.
  platform::PrepareRescue(program::BaseName(p));
  if (!p.flags.SourceExists) CreateEmptySource(source);
  DrawEditorFrame();
  DrawKeyLegend(p);
  LoadReport loaded;
  OpenView(e, source, &loaded);
  if (rescued != nullptr) {
    // Taken when the program was opened: the text comes in as unsaved changes.
    platform::HoldTerminationSignals();
    e.Text = std::move(*rescued);
    e.Text.Modified = true;
    platform::ReleaseTerminationSignals();
    UpdateRescue(e);
  } else if (OfferRescue(e, program::BaseName(p), source)) {
    UpdateRescue(e);
  } else {
    ShowLoadNotice(e, loaded, source);
  }
  // Undo reaches back to the text as the editor opened it.
  StartHistory(e);
  EditorLoop(p, e);
  platform::SetRescueHook(nullptr);
  gRescued = nullptr;
  program::UnregisterRelease(&e);
  e.Text = TextBuffer{};
  e.Past = History{};
}

void RunEditor(const program::Program& p) {
  Editor e;
  RunEditor(p, e);
}

void RunEditor(const program::Program& p, TextBuffer* rescued) {
  Editor e;
  RunEditor(p, e, rescued);
}

}  // namespace editor
