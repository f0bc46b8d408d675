// Execution menu: key dispatch, the run and step commands with their notices, the dialogs.
#include "console/execution_menu.h"

#include <chrono>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "console/case_check.h"
#include "console/panels.h"
#include "console/time_travel.h"
#include "machine/history.h"
#include "machine/machine.h"
#include "machine/run.h"
#include "platform/model/console.h"
#include "toolkit/toolkit.h"

namespace console {
namespace {

constexpr const char* kHaltNotice1 = "               EJECUTADA UNA INSTRUCCION HALT               ";
constexpr const char* kHaltNotice2 = "                  TARKINO  SE HA DETENIDO                   ";
// Wide enough for a label of 8 characters as well as an address.
constexpr const char* kStopWhere = " Posición donde parar ejecución :          ";
constexpr const char* kBadPosition = " Posición incorrecta. Pulse <ESC> para volver al menú. ";
constexpr const char* kRegisterTitle = "      MODIFICACION DE REGISTRO       ";
constexpr const char* kRegisterName = "Registro a modificar :               ";
constexpr const char* kRegisterValue = "Nuevo contenido :                    ";
constexpr const char* kBadValueRetry1 = " Valor incorrecto. Pulse :           ";
constexpr const char* kBadValueRetry2 = "   - <RC> para volver a probar       ";
constexpr const char* kBadValueRetry3 = "   - <ESC> cancelar operación.       ";
constexpr const char* kFirstPosition = " Posición inicial en pantalla:        ";
constexpr const char* kNewContent = " Nuevo contenido para la posición ";
constexpr const char* kNewContentEnd = " :       ";
constexpr const char* kBadValue = " Valor incorrecto. Pulse <ESC> para volver al menú. ";

constexpr uint16_t kLargestWord = machine::kWordMask;
constexpr uint16_t kLargestAddress = machine::kMemoryWords - 1;

uint64_t SteadyMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
uint64_t NowMs(const Simulator& s) { return s.nowMs ? s.nowMs() : SteadyMs(); }

// The value of a field of digits; fields hold at most 4, so it always fits.
unsigned FieldValue(const std::string& field) {
  unsigned v = 0;
  for (char c : field) v = v * 10 + static_cast<unsigned>(c - '0');
  return v;
}

void WaitForEsc() { toolkit::ReadKeyAmong("\x1b"); }

// The EJECUCION panel follows CP after a run or a step.
void RedrawMachine(Simulator& s) {
  s.panels.ExecutionTop = s.machine.CP;
  DrawExecutionPanel(s.machine, s.program, s.panels.ExecutionTop);
  DrawRegisterLine(s);
  DrawMemoryPanel(s.machine, s.panels);
}

// A notice of our own, centred on the EJECUCION panel over the clean screen.
void ShowRunBox(const toolkit::ScreenSnapshot& clean, std::initializer_list<std::string_view> lines) {
  clean.Restore();
  toolkit::ShowCentredBox(2, 61, kExecutionFirstRow, kExecutionFirstRow + kExecutionRows - 1, lines);
}

struct RunWatch {
  const Simulator& simulator;
  const toolkit::ScreenSnapshot& clean;
  uint64_t boxAt;      // when the running box is next drawn
  uint64_t keyAt;      // when the keyboard is next asked
  bool boxShown = false;
};

void DrawRunningBox(const toolkit::ScreenSnapshot& clean, uint64_t executed) {
  const std::string first = run_text::kRunning;
  std::string second = run_text::kExecutedLabel;
  const std::string count = std::to_string(executed) + " ";
  if (second.size() + count.size() < first.size()) {
    second.append(first.size() - second.size() - count.size(), ' ');
  }
  second += count;
  ShowRunBox(clean, {first, second});
}

// Between two instructions of a run: the running box when it is due, and the keyboard every
// 20 ms; a key, whatever it is, is taken and stops the run.
bool PollRun(void* context, uint64_t executed) {
  RunWatch& watch = *static_cast<RunWatch*>(context);
  const uint64_t now = NowMs(watch.simulator);
  if (now >= watch.boxAt) {
    DrawRunningBox(watch.clean, executed);
    watch.boxShown = true;
    watch.boxAt = now + kRunningBoxAfterMs;
  }
  if (now < watch.keyAt) return false;
  watch.keyAt = now + kKeyPollMs;
  if (!platform::KeyPressed()) return false;
  if (platform::ReadKey() == 0) platform::ReadKey();
  return true;
}

// Runs to HALT or to the stop address, over a screen saved by the caller, and tells why a
// run stopped that did not end by itself. The screen is the saved one afterwards.
void RunWithNotices(Simulator& s, std::optional<uint16_t> stop, const toolkit::ScreenSnapshot& saved) {
  const uint64_t start = NowMs(s);
  RunWatch watch{s, saved, start + kRunningBoxAfterMs, start + kKeyPollMs};
  machine::RunControl control;
  control.stopAddress = stop;
  control.poll = PollRun;
  control.pollContext = &watch;
  if (s.pollEvery != 0) control.pollEvery = s.pollEvery;
  EnsureHistory(s);
  const machine::RunResult r = machine::RunWithHistory(s.history, s.machine, control);
  saved.Restore();
  if (r.outcome == machine::RunOutcome::Interrupted) {
    ShowRunBox(saved, {run_text::kInterrupted});
    WaitForEsc();
    saved.Restore();
  } else if (r.outcome == machine::RunOutcome::EndlessLoop) {
    // Where the loop lies: its state came back within the run, so one round is no longer.
    const std::string where = EndlessLoopWhere(s.machine, r.executed + 1);
    if (where.empty()) {
      ShowRunBox(saved, {run_text::kEndlessLoop, run_text::kEndlessLoopEsc});
    } else {
      ShowRunBox(saved, {run_text::kEndlessLoop, where, run_text::kEndlessLoopEsc});
    }
    WaitForEsc();
    saved.Restore();
  }
}

bool IsAny(uint8_t key, char upper, char lower) { return key == upper || key == lower; }

// A dialog that asks for one number: its box of one line with the field, the largest value it
// takes, and the error box for a larger one.
struct NumberDialog {
  std::string prompt;
  int boxColumn = 0, boxRow = 0;
  int fieldColumn = 0, fieldRow = 0, digits = 0;
  unsigned largest = 0;
  const char* tooLarge = "";
  int errorColumn = 0, errorRow = 0;
};

// Shows the dialog over a saved screen and reads its field. A number up to the largest is the
// answer, with the dialog still on the screen and the screen before it in `saved`. An empty
// field restores the screen; a larger number shows its error box until ESC, then restores it.
std::optional<unsigned> AskNumber(const NumberDialog& d, toolkit::ScreenSnapshot& saved) {
  saved = toolkit::SaveScreen();
  toolkit::ShowMessageBox(d.boxColumn, d.boxRow, {d.prompt});
  const std::string field = toolkit::ReadField(d.fieldColumn, d.fieldRow, d.digits, toolkit::FieldClass::DigitChars);
  if (field.empty()) {
    saved.Restore();
    return std::nullopt;
  }
  const unsigned v = FieldValue(field);
  if (v <= d.largest) return v;
  toolkit::ShowMessageBox(d.errorColumn, d.errorRow, {d.tooLarge});
  WaitForEsc();
  saved.Restore();
  return std::nullopt;
}

}  // namespace

void RunToHalt(Simulator& s) {
  const toolkit::ScreenSnapshot saved = toolkit::SaveScreen();
  RunWithNotices(s, std::nullopt, saved);
  RedrawMachine(s);
}

void StepOnce(Simulator& s) {
  EnsureHistory(s);
  const machine::MachineState before = s.machine;
  machine::StepWithHistory(s.history, s.machine);
  s.panels.changes = ChangesBetween(before, s.machine);
  s.changesDrawn = true;
  s.panels.ExecutionTop = s.machine.CP;
  DrawExecutionPanel(s.machine, s.program, s.panels.ExecutionTop, s.panels.changes);
  DrawMemoryPanel(s.machine, s.panels);
  DrawRegisterLine(s);
}

void StepWithDataPath(Simulator& s) {
  StepOnce(s);
  const toolkit::ScreenSnapshot saved = toolkit::SaveScreen();
  if (s.hooks.runDataPathView) s.hooks.runDataPathView(s.machine, s.machine.OpCode);
  saved.Restore();
}

void RunToAddress(Simulator& s) {
  toolkit::ScreenSnapshot saved;
  const std::optional<uint16_t> v = AskAddress(s, kStopWhere, saved);
  if (!v) return;
  // At the address already: once more round, so at least one instruction.
  if (s.machine.CP == *v) {
    EnsureHistory(s);
    machine::StepWithHistory(s.history, s.machine);
  }
  RunWithNotices(s, *v, saved);
  RedrawMachine(s);
}

void ModifyRegister(Simulator& s) {
  machine::MachineState& m = s.machine;
  const toolkit::ScreenSnapshot saved = toolkit::SaveScreen();
  bool done = false;
  while (!done) {
    saved.Restore();
    toolkit::ShowMessageBox(17, 12, {kRegisterTitle, kRegisterName, kRegisterValue});
    const std::string name = toolkit::ReadField(41, 14, 2, toolkit::FieldClass::NameChars);
    if (name.empty()) break;
    bool bad = true;
    if (name == "A" || name == "CP") {
      const std::string field = toolkit::ReadField(36, 15, 4, toolkit::FieldClass::DigitChars);
      if (field.empty()) break;
      const unsigned v = FieldValue(field);
      // Z stays as the last instruction left it.
      EnsureHistory(s);
      if (name == "A" && v <= kLargestWord) {
        machine::ChangeByHand(s.history, m, machine::HandField::AC, 0, static_cast<uint16_t>(v));
        bad = false;
      } else if (name == "CP" && v <= kLargestAddress) {
        machine::ChangeByHand(s.history, m, machine::HandField::CP, 0, static_cast<uint16_t>(v));
        bad = false;
      }
      done = !bad;
    }
    if (bad) {
      toolkit::ShowMessageBox(17, 17, {kBadValueRetry1, kBadValueRetry2, kBadValueRetry3});
      done = toolkit::ReadKeyAmong("\r\x1b") == platform::kKeyEsc;
    }
  }
  saved.Restore();
  s.panels.ExecutionTop = m.CP;
  DrawRegisterLine(s);
  DrawExecutionPanel(m, s.program, s.panels.ExecutionTop);
}

void SetPanelStart(Simulator& s) {
  toolkit::ScreenSnapshot saved;
  const std::optional<unsigned> v = AskNumber({.prompt = kFirstPosition, .boxColumn = 30, .boxRow = 6,
                                               .fieldColumn = 63, .fieldRow = 7, .digits = 3,
                                               .largest = kLastPanelTop, .tooLarge = kBadPosition,
                                               .errorColumn = 11, .errorRow = 12},
                                              saved);
  if (!v) return;
  s.panels.PanelTop = static_cast<uint16_t>(*v);
  s.panels.SelectedRow = kMemoryFirstRow;
  saved.Restore();
  DrawMemoryPanel(s.machine, s.panels);
}

void ModifyMemoryWord(Simulator& s) {
  const PanelState& panels = s.panels;
  const uint16_t a = SelectedAddress(panels);
  const int row = panels.SelectedRow;
  const std::string prompt = std::string(kNewContent) + MemoryAddressText(a) + kNewContentEnd;
  toolkit::ScreenSnapshot saved;
  const std::optional<unsigned> v = AskNumber({.prompt = prompt, .boxColumn = 30, .boxRow = row - 1,
                                               .fieldColumn = 72, .fieldRow = row, .digits = 4,
                                               .largest = kLargestWord, .tooLarge = kBadValue,
                                               .errorColumn = 15, .errorRow = 12},
                                              saved);
  if (!v) return;
  saved.Restore();
  EnsureHistory(s);
  machine::ChangeByHand(s.history, s.machine, machine::HandField::Memory, a, static_cast<uint16_t>(*v));
  DrawMemoryPanel(s.machine, panels);
  if (ExecutionPanelShows(panels.ExecutionTop, a)) DrawExecutionPanel(s.machine, s.program, panels.ExecutionTop);
}

namespace {

// A cursor key moves the cursor, then the panel is drawn as it now stands; a key that moves
// nothing draws nothing.
void MoveMemoryCursor(Simulator& s, void (*move)(PanelState&)) {
  const PanelState before = s.panels;
  move(s.panels);
  if (s.panels.PanelTop != before.PanelTop || s.panels.SelectedRow != before.SelectedRow) {
    DrawMemoryPanel(s.machine, s.panels);
  }
}

// One key of the menu, an extended key given by its scan code; the way the simulator is left
// when the key leaves it.
std::optional<SimulatorEnd> ExecuteMenuKey(Simulator& s, uint8_t key) {
  const bool halted = s.machine.Halted;
  if (IsAny(key, 'J', 'j')) {
    if (!halted) RunToHalt(s);
  } else if (IsAny(key, 'A', 'a')) {
    if (!halted) StepOnce(s);
  } else if (IsAny(key, 'R', 'r')) {
    if (!halted) StepWithDataPath(s);
  } else if (IsAny(key, 'I', 'i')) {
    if (!halted) RunToAddress(s);
  } else if (IsAny(key, 'G', 'g')) {
    if (!halted) ModifyRegister(s);
  } else if (IsAny(key, 'M', 'm')) {
    SetPanelStart(s);
  } else if (key == 'H') {  // also the Up arrow's scan code
    MoveMemoryCursor(s, MemoryCursorUp);
  } else if (key == 'P') {  // also the Down arrow's scan code
    MoveMemoryCursor(s, MemoryCursorDown);
  } else if (IsAny(key, 'C', 'c')) {
    ModifyMemoryWord(s);
  } else if (IsAny(key, 'V', 'v')) {
    CheckWithCases(s);
  } else if (IsAny(key, 'E', 'e')) {
    return SimulatorEnd::Edit;
  } else if (IsAny(key, 'O', 'o')) {
    return SimulatorEnd::OtherProgram;
  } else if (IsAny(key, 'S', 's')) {
    return SimulatorEnd::Leave;
  } else if (key == kBackKey || key == kBackKeyLower) {
    StepBackCommand(s);
  } else if (key == kBackToAddressKey) {
    BackToAddressCommand(s);
  } else if (key == kWhoWroteKey) {
    WhoWroteCommand(s);
  } else if (key == kHelpKey) {
    ShowSimulatorHelp();
  }
  return std::nullopt;
}

}  // namespace

SimulatorEnd ExecutionMenu(Simulator& s) {
  std::optional<SimulatorEnd> end;
  do {
    platform::GotoXY(79, 25);
    uint8_t key = platform::ReadKey();
    if (key == 0) key = platform::ReadKey();
    const machine::MachineState before = s.machine;
    end = ExecuteMenuKey(s, key);
    if (!end) ShowChanges(s, before);
    if (s.machine.Halted && !s.HaltNoticeShown) {
      s.HaltNoticeShown = true;
      KeepUnderHaltNotice(s);
      toolkit::ShowMessageBox(1, 1, {kHaltNotice1, kHaltNotice2});
    }
  } while (!end);
  platform::ClearScreen();
  return *end;
}

SimulatorEnd StartSimulation(Simulator& s, const SimulatorHooks& hooks) {
  s.hooks = hooks;
  s.panels = PanelState{};
  DrawExecutionPanel(s.machine, s.program, s.panels.ExecutionTop);
  machine::ResetRegisters(s.machine);
  machine::ResetHistory(s.history, s.machine);
  s.underHaltNoticeKept = false;
  DrawRegisterLine(s);
  DrawMemoryPanel(s.machine, s.panels);
  s.HaltNoticeShown = false;
  return ExecutionMenu(s);
}

}  // namespace console
