// The simulator's way back: its commands over the machine's history, the changes shown, the
// count of instructions and the help box.
#include "console/time_travel.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "console/panels.h"
#include "machine/history.h"
#include "machine/word_text.h"
#include "platform/model/console.h"
#include "platform/model/cp437.h"
#include "toolkit/toolkit.h"

namespace console {
namespace {

// Carries out the commands that look or go back through the machine's history, with Simulator
// holding the machine, history, panels and notice flags they share. A command first makes sure a
// history exists, then asks the machine's history functions to restore a state or find a write.
// When the machine has moved, the HALT notice is taken away if need be and the panels are drawn
// again. Typed addresses pass from AskAddress through AddressOfText to the label search, and
// dialogs save the screen before they cover it. ShowChanges works after a command, from a copy of
// the machine taken before it.
constexpr const char* kBadPosition = " Posición incorrecta. Pulse <ESC> para volver al menú. ";
// Counted from the top of the page; LeaveHaltNotice puts back exactly this many rows.
constexpr int kHaltNoticeRows = 4;
constexpr int kWritesColumn = 9, kWritesRow = 8;

// The help box: every key of the simulator screen.
constexpr const char* kHelpLines[] = {
    "                  TECLAS DEL SIMULADOR                    ",
    " J   Ejecutar hasta HALT (una tecla lo detiene)           ",
    " A   Paso a Paso: una instrucción                         ",
    " R   Ruta de Datos: un paso, con sus fases en el dibujo   ",
    "     (<RC> fase siguiente, <Retroceso> fase anterior)     ",
    " I   Ir Hasta una posición o una etiqueta                 ",
    " B   Atrás: deshace la última instrucción o cambio        ",
    " L   Atrás hasta una posición o una etiqueta              ",
    " F   Quién escribió la posición señalada en MEMORIA       ",
    " G   Registros: cambiar A o CP                            ",
    " C   Contenido: cambiar la posición señalada              ",
    " M   Comienzo del panel MEMORIA                           ",
    " V   Comprobar con los casos del profesor (NOMBRE.CAS)    ",
    " Flechas arriba y abajo: mover la señal de MEMORIA        ",
    " E   Editar/Ensamblar    O  Otro programa    S  Salir     ",
    " F1  Esta ayuda                                           ",
    "          Pulse <ESC> para volver al menú.                ",
};

bool IsDigits(const std::string& t) {
  // The empty test is needed because all_of is true for an empty range, and an empty text would
  // then read as address 0.
  return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsSymbolChar(char c) { return IsLetter(c) || (c >= '0' && c <= '9') || c == '-'; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool SameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Upper(x) == Upper(y); });
}

// The label a source line begins with and whether the line gives it a value of its own (EQU)
// instead of its address.
struct LineLabel {
  std::string name;
  bool equ = false;
};
// A label has to start in the first column: a line that begins with a blank or another sign gives
// an empty name. "DOS EQU 2" gives the name DOS with equ set, and "DOS ADD X" gives DOS without
// it.
LineLabel LabelOf(const std::string& line) {
  LineLabel l;
  if (line.empty() || !IsLetter(line[0])) return l;
  size_t i = 0;
  while (i < line.size() && IsSymbolChar(line[i])) ++i;
  l.name = line.substr(0, i);
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  size_t j = i;
  while (j < line.size() && IsLetter(line[j])) ++j;
  // The whole word after the label is compared, so a longer word that merely starts with EQU does
  // not count.
  l.equ = SameIgnoringCase(line.substr(i, j - i), "EQU");
  return l;
}

// Walks the link map in its own order and returns the first match, so a label found twice resolves
// to its earlier record. With exact unset, upper and lower case ASCII letters count as equal.
std::optional<uint16_t> LabelAddress(const program::ProgramFilesState& program, const std::string& text,
                                     bool exact) {
  for (const formats::LinkRecord& r : program.LinkMap) {
    if (r.LineNo < 1 || r.LineNo > program.SourceListing.size()) continue;
    const LineLabel l = LabelOf(program.SourceListing[r.LineNo - 1]);
    // An EQU name stands for a value, so its record's address would be a wrong place to go to.
    if (l.name.empty() || l.equ) continue;
    if (exact ? l.name == text : SameIgnoringCase(l.name, text)) {
      return static_cast<uint16_t>(r.Address % machine::kMemoryWords);
    }
  }
  return std::nullopt;
}

void WaitForEsc() { toolkit::ReadKeyAmong("\x1b"); }

std::string Padded(std::string s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string WordText(uint16_t w) {
  std::string s = std::to_string(w);
  // Four places keep the columns aligned: 7 becomes "   7 (0007)".
  if (s.size() < 4) s.insert(0, 4 - s.size(), ' ');
  return s + " (" + machine::OctalText(w & machine::kWordMask) + ")";
}

void RedrawAll(Simulator& s) {
  // The panel follows CP to the restored state. The changes are drawn as they stand in panels;
  // replacing them is left to ShowChanges.
  s.panels.ExecutionTop = s.machine.CP;
  DrawExecutionPanel(s.machine, s.program, s.panels.ExecutionTop, s.panels.changes);
  DrawMemoryPanel(s.machine, s.panels);
  DrawRegisterLine(s);
}

// A step back out of HALT: the rows under the notice come back, and the next HALT shows it
// again.
void LeaveHaltNotice(Simulator& s, bool wasHalted) {
  // Compares the state before the command with the one after it, so the call belongs after the
  // machine has been restored. Without a kept copy there is nothing to put back.
  if (!wasHalted || s.machine.Halted || !s.HaltNoticeShown || !s.underHaltNoticeKept) return;
  std::array<uint8_t, platform::kPageBytes> page;
  platform::ReadPage(page);
  // A cell takes two bytes, its character and its attribute, so four rows of 80 columns are 640
  // bytes.
  const size_t bytes = static_cast<size_t>(kHaltNoticeRows * platform::kColumns * 2);
  // Lays the kept rows over the page as it is now. Writing the whole kept page instead would also
  // bring back old panel contents below the notice.
  std::copy(s.underHaltNotice.begin(), s.underHaltNotice.begin() + static_cast<std::ptrdiff_t>(bytes),
            page.begin());
  platform::WritePage(page);
  s.HaltNoticeShown = false;
}

}  // namespace

std::optional<uint16_t> AddressOfText(const program::ProgramFilesState& program, const std::string& text) {
  if (IsDigits(text)) {
    unsigned v = 0;
    // The text must be short enough for the sum to fit in unsigned; the field in AskAddress takes
    // 8 characters, so at most 99999999.
    for (char c : text) v = v * 10 + static_cast<unsigned>(c - '0');
    if (v < machine::kMemoryWords) return static_cast<uint16_t>(v);
    // A number out of range, such as 512, ends here: a label starts with a letter, so a search for
    // one could not succeed.
    return std::nullopt;
  }
  // The exact spelling goes first, so that of two labels differing only in case, such as Fin and
  // FIN, each can still be reached.
  if (const auto a = LabelAddress(program, text, true)) return a;
  return LabelAddress(program, text, false);
}

std::optional<uint16_t> AskAddress(const Simulator& s, const char* prompt, toolkit::ScreenSnapshot& saved) {
  // Saved before the first box appears, so one Restore takes away both the dialog and the error
  // box above it.
  saved = toolkit::SaveScreen();
  toolkit::ShowMessageBox(19, 12, {prompt});
  // An address or a label: a label has up to 8 characters.
  const std::string text = toolkit::ReadField(55, 13, 8, toolkit::FieldClass::NameChars);
  if (text.empty()) {
    saved.Restore();
    return std::nullopt;
  }
  if (const auto a = AddressOfText(s.program, text)) return a;
  toolkit::ShowMessageBox(11, 17, {kBadPosition});
  WaitForEsc();
  saved.Restore();
  return std::nullopt;
}

void EnsureHistory(Simulator& s) {
  // Has to run before a command alters the machine, because the history can go back no further
  // than the state it starts from.
  if (s.history.snapshots.empty()) machine::ResetHistory(s.history, s.machine);
}

void DrawRegisterLine(const Simulator& s) {
  DrawRegisters(s.machine, s.panels.changes, machine::InstructionsExecuted(s.history));
}

void ShowChanges(Simulator& s, const machine::MachineState& before) {
  // Compares the two end states: a cell that changed and then got its old value back does not
  // show.
  const Changes now = ChangesBetween(before, s.machine);
  // A command that drew its own changes (a step) needs no second drawing.
  if (now == s.panels.changes && s.changesDrawn) {
    // The flag holds for one command; left set, it could suppress the drawing after a later one.
    s.changesDrawn = false;
    return;
  }
  s.changesDrawn = false;
  // Worked out before the old changes are overwritten: if nothing changed now but something did
  // last time, the old colouring still has to be wiped.
  const bool redraw = AnyChange(now) || AnyChange(s.panels.changes);
  s.panels.changes = now;
  if (!redraw) return;
  // Keeps ExecutionTop as the command left it, unlike RedrawAll, which moves it to CP.
  DrawExecutionPanel(s.machine, s.program, s.panels.ExecutionTop, s.panels.changes);
  DrawMemoryPanel(s.machine, s.panels);
  DrawRegisterLine(s);
}

void KeepUnderHaltNotice(Simulator& s) {
  // Must be called before the notice is drawn; otherwise the copy would hold the notice itself.
  platform::ReadPage(s.underHaltNotice);
  s.underHaltNoticeKept = true;
}

void StepBackCommand(Simulator& s) {
  EnsureHistory(s);
  // Read before the step, which may clear the flag.
  const bool wasHalted = s.machine.Halted;
  // When no step back is made, the screen already matches the machine and stays as it is.
  if (!machine::StepBack(s.history, s.machine)) return;
  LeaveHaltNotice(s, wasHalted);
  RedrawAll(s);
}

void BackToAddressCommand(Simulator& s) {
  EnsureHistory(s);
  toolkit::ScreenSnapshot saved;
  const std::optional<uint16_t> a = AskAddress(s, back_text::kBackWhere, saved);
  if (!a) return;
  // Takes the dialog away before the panels are drawn again. Restoring afterwards would put back
  // the panels of the state just left.
  saved.Restore();
  const bool wasHalted = s.machine.Halted;
  machine::BackToAddress(s.history, s.machine, *a);
  LeaveHaltNotice(s, wasHalted);
  RedrawAll(s);
}

void WhoWroteCommand(Simulator& s) {
  EnsureHistory(s);
  const uint16_t a = SelectedAddress(s.panels);
  const toolkit::ScreenSnapshot saved = toolkit::SaveScreen();
  // The search starts from the end of the history. Each press of F lowers this bound to the write
  // just shown, so the list runs from the newest write to the oldest.
  uint64_t before = s.history.events;
  bool first = true;
  while (true) {
    const std::optional<machine::CellWrite> w = machine::LastWriteBefore(s.history, a, before);
    // Removes the box of the previous round; the notice that ends the list has fewer lines and
    // would leave part of it visible.
    saved.Restore();
    constexpr size_t kWidth = 58;
    std::vector<std::string> lines{Padded(back_text::kWritesTitle + MemoryAddressText(a), kWidth)};
    if (!w) {
      // Tells a cell with no recorded write from one whose earliest write has already been shown.
      lines.push_back(Padded(first ? back_text::kNoWrite : back_text::kNoEarlierWrite, kWidth));
      lines.push_back(Padded("          Pulse <ESC> para volver al menú.", kWidth));
      toolkit::ShowMessageBox(kWritesColumn, kWritesRow, lines);
      WaitForEsc();
      break;
    }
    if (w->byHand) {
      // Changes by hand take event numbers too, so they are subtracted to leave the instructions.
      // A change at event 10, with other changes by hand at events 3 and 7, came after 10 - 2 = 8
      // instructions.
      const uint64_t done = w->event - static_cast<uint64_t>(std::count_if(
                                           s.history.changes.begin(), s.history.changes.end(),
                                           [&](const machine::HandChange& c) { return c.event < w->event; }));
      lines.push_back(Padded(back_text::kByHand + std::to_string(done) + " instrucciones", kWidth));
      // An empty line in place of the source line keeps the box as tall as for an instruction.
      lines.push_back(Padded("", kWidth));
    } else {
      // The text is built from the store operation and the address, not read from memory, since
      // the cell at that CP may hold another word by now.
      lines.push_back(Padded(" Paso " + std::to_string(w->step) + ": instrucción [" +
                                 machine::DecimalText(w->cp, true) + "] " +
                                 machine::InstructionText(machine::MakeInstruction(machine::kST, a)),
                             kWidth));
      // The source line is in code page 437; the box takes its lines in UTF-8.
      const std::string source = ExecutionRows(s.machine, s.program, w->cp)[0].sourceText;
      lines.push_back(Padded("   " + platform::Utf8FromCp437(Trimmed(source)), kWidth));
    }
    lines.push_back(Padded(" Antes: " + WordText(w->before) + "   escrito: " + WordText(w->after), kWidth));
    lines.push_back(Padded(back_text::kWritesKeys, kWidth));
    toolkit::ShowMessageBox(kWritesColumn, kWritesRow, lines);
    const uint8_t k = toolkit::ReadKeyAmong("Ff\x1b");
    if (k == platform::kKeyEsc) break;
    before = w->event;
    first = false;
  }
  saved.Restore();
}

void ShowSimulatorHelp() {
  const toolkit::ScreenSnapshot saved = toolkit::SaveScreen();
  const std::vector<std::string> lines(std::begin(kHelpLines), std::end(kHelpLines));
  toolkit::ShowMessageBox(9, 3, lines);
  WaitForEsc();
  saved.Restore();
}

std::string EndlessLoopWhere(const machine::MachineState& m, uint64_t most) {
  // FindLoop gets the machine as const, so looking for the loop does not advance the one on the
  // screen.
  const std::optional<machine::EndlessLoop> loop = machine::FindLoop(m, most);
  if (!loop) return "";
  std::string text = "  entre " + MemoryAddressText(loop->lowest) + " y " + MemoryAddressText(loop->highest) +
                     ", cada " + std::to_string(loop->period) +
                     (loop->period == 1 ? " instrucción." : " instrucciones.");
  // Widths are compared after conversion, because an accented letter takes two bytes in UTF-8 but
  // one cell on the screen. A text longer than the first line is not cut.
  const size_t width = platform::Cp437(run_text::kEndlessLoop).size();
  const size_t length = platform::Cp437(text).size();
  if (length < width) text.append(width - length, ' ');
  return text;
}

}  // namespace console
