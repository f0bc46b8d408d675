// Execution menu: key dispatch, the run and step commands with their notices, the dialogs.
#include "console/execution_menu.h"

#include <chrono>
#include <optional>
#include <string>

#include "console/case_check.h"
#include "console/panels.h"
#include "machine/machine.h"
#include "machine/run.h"
#include "platform/model/console.h"
#include "toolkit/toolkit.h"

namespace console {
namespace {

constexpr const char* kHaltNotice1 = "               EJECUTADA UNA INSTRUCCION HALT               ";
constexpr const char* kHaltNotice2 = "                  TARKINO  SE HA DETENIDO                   ";
constexpr const char* kStopWhere = " Posición donde parar ejecución :       ";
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
unsigned FieldValue() {
  unsigned v = 0;
  for (char c : toolkit::FieldText()) v = v * 10 + static_cast<unsigned>(c - '0');
  return v;
}

void WaitForEsc() { toolkit::ReadKeyAmong("\x1b"); }

// The EJECUCION panel follows CP after a run or a step.
void RedrawMachine(Simulator& s) {
  s.panels.ExecutionTop = s.machine.CP;
  DrawExecutionPanel(s.machine, s.program, s.panels.ExecutionTop);
  DrawRegisters(s.machine);
  DrawMemoryPanel(s.machine, s.panels);
}

// A notice of our own, centred on the EJECUCION panel over the clean screen.
void ShowRunBox(int n) {
  toolkit::RestoreScreen();
  toolkit::ShowCentredBox(2, 61, kExecutionFirstRow, kExecutionFirstRow + kExecutionRows - 1, n);
}

struct RunWatch {
  const Simulator& simulator;
  uint64_t boxAt;      // when the running box is next drawn
  uint64_t keyAt;      // when the keyboard is next asked
  bool boxShown = false;
};

void DrawRunningBox(uint64_t executed) {
  const std::string first = run_text::kRunning;
  std::string second = run_text::kExecutedLabel;
  const std::string count = std::to_string(executed) + " ";
  if (second.size() + count.size() < first.size()) {
    second.append(first.size() - second.size() - count.size(), ' ');
  }
  second += count;
  toolkit::ClearMessageLines();
  toolkit::SetMessageLine(1, first);
  toolkit::SetMessageLine(2, second);
  ShowRunBox(2);
}

// Between two instructions of a run: the running box when it is due, and the keyboard every
// 20 ms; a key, whatever it is, is taken and stops the run.
bool PollRun(void* context, uint64_t executed) {
  RunWatch& watch = *static_cast<RunWatch*>(context);
  const uint64_t now = NowMs(watch.simulator);
  if (now >= watch.boxAt) {
    DrawRunningBox(executed);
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
void RunWithNotices(Simulator& s, std::optional<uint16_t> stop) {
  const uint64_t start = NowMs(s);
  RunWatch watch{s, start + kRunningBoxAfterMs, start + kKeyPollMs};
  machine::RunControl control;
  control.stopAddress = stop;
  control.poll = PollRun;
  control.pollContext = &watch;
  if (s.pollEvery != 0) control.pollEvery = s.pollEvery;
  const machine::RunResult r = machine::Run(s.machine, control);
  toolkit::RestoreScreen();
  if (r.outcome == machine::RunOutcome::Interrupted) {
    toolkit::ClearMessageLines();
    toolkit::SetMessageLine(1, run_text::kInterrupted);
    ShowRunBox(1);
    WaitForEsc();
    toolkit::RestoreScreen();
  } else if (r.outcome == machine::RunOutcome::EndlessLoop) {
    toolkit::ClearMessageLines();
    toolkit::SetMessageLine(1, run_text::kEndlessLoop);
    toolkit::SetMessageLine(2, run_text::kEndlessLoopEsc);
    ShowRunBox(2);
    WaitForEsc();
    toolkit::RestoreScreen();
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
// answer, with the dialog still on the screen and the screen before it saved. An empty field
// restores the screen; a larger number shows its error box until ESC, then restores it.
std::optional<unsigned> AskNumber(const NumberDialog& d) {
  toolkit::SaveScreen();
  toolkit::ClearMessageLines();
  toolkit::SetMessageLine(1, d.prompt);
  toolkit::ShowMessageBox(d.boxColumn, d.boxRow, 1);
  toolkit::ReadField(d.fieldColumn, d.fieldRow, d.digits, toolkit::FieldClass::DigitChars);
  if (toolkit::FieldText().empty()) {
    toolkit::RestoreScreen();
    return std::nullopt;
  }
  const unsigned v = FieldValue();
  if (v <= d.largest) return v;
  toolkit::ClearMessageLines();
  toolkit::SetMessageLine(1, d.tooLarge);
  toolkit::ShowMessageBox(d.errorColumn, d.errorRow, 1);
  WaitForEsc();
  toolkit::RestoreScreen();
  return std::nullopt;
}

}  // namespace

void RunToHalt(Simulator& s) {
  toolkit::SaveScreen();
  RunWithNotices(s, std::nullopt);
  RedrawMachine(s);
}

void StepOnce(Simulator& s) {
  machine::ExecuteInstruction(s.machine);
  s.panels.ExecutionTop = s.machine.CP;
  DrawExecutionPanel(s.machine, s.program, s.panels.ExecutionTop);
  DrawMemoryPanel(s.machine, s.panels);
  DrawRegisters(s.machine);
}

void StepWithDataPath(Simulator& s) {
  StepOnce(s);
  toolkit::SaveScreen();
  if (s.hooks.runDataPathView) s.hooks.runDataPathView(s.machine, s.machine.OpCode);
  toolkit::RestoreScreen();
}

void RunToAddress(Simulator& s) {
  const std::optional<unsigned> v = AskNumber({.prompt = kStopWhere, .boxColumn = 19, .boxRow = 12,
                                               .fieldColumn = 55, .fieldRow = 13, .digits = 3,
                                               .largest = kLargestAddress, .tooLarge = kBadPosition,
                                               .errorColumn = 11, .errorRow = 17});
  if (!v) return;
  RunWithNotices(s, static_cast<uint16_t>(*v));
  RedrawMachine(s);
}

void ModifyRegister(Simulator& s) {
  machine::MachineState& m = s.machine;
  toolkit::SaveScreen();
  bool done = false;
  while (!done) {
    toolkit::RestoreScreen();
    toolkit::ClearMessageLines();
    toolkit::SetMessageLine(1, kRegisterTitle);
    toolkit::SetMessageLine(2, kRegisterName);
    toolkit::SetMessageLine(3, kRegisterValue);
    toolkit::ShowMessageBox(17, 12, 3);
    toolkit::ReadField(41, 14, 2, toolkit::FieldClass::NameChars);
    if (toolkit::FieldText().empty()) break;
    const std::string name = toolkit::FieldText();
    bool bad = true;
    if (name == "A" || name == "CP") {
      toolkit::ReadField(36, 15, 4, toolkit::FieldClass::DigitChars);
      if (toolkit::FieldText().empty()) break;
      const unsigned v = FieldValue();
      // Z stays as the last instruction left it.
      if (name == "A" && v <= kLargestWord) {
        m.AC = static_cast<uint16_t>(v);
        bad = false;
      } else if (name == "CP" && v <= kLargestAddress) {
        m.CP = static_cast<uint16_t>(v);
        bad = false;
      }
      done = !bad;
    }
    if (bad) {
      toolkit::ClearMessageLines();
      toolkit::SetMessageLine(1, kBadValueRetry1);
      toolkit::SetMessageLine(2, kBadValueRetry2);
      toolkit::SetMessageLine(3, kBadValueRetry3);
      toolkit::ShowMessageBox(17, 17, 3);
      done = toolkit::ReadKeyAmong("\r\x1b") == platform::kKeyEsc;
    }
  }
  toolkit::RestoreScreen();
  s.panels.ExecutionTop = m.CP;
  DrawRegisters(m);
  DrawExecutionPanel(m, s.program, s.panels.ExecutionTop);
}

void SetPanelStart(Simulator& s) {
  const std::optional<unsigned> v = AskNumber({.prompt = kFirstPosition, .boxColumn = 30, .boxRow = 6,
                                               .fieldColumn = 63, .fieldRow = 7, .digits = 3,
                                               .largest = kLastPanelTop, .tooLarge = kBadPosition,
                                               .errorColumn = 11, .errorRow = 12});
  if (!v) return;
  s.panels.PanelTop = static_cast<uint16_t>(*v);
  s.panels.SelectedRow = kMemoryFirstRow;
  toolkit::RestoreScreen();
  DrawMemoryPanel(s.machine, s.panels);
}

void ModifyMemoryWord(Simulator& s) {
  const PanelState& panels = s.panels;
  const uint16_t a = SelectedAddress(panels);
  const int row = panels.SelectedRow;
  const std::string prompt = std::string(kNewContent) + MemoryAddressText(a) + kNewContentEnd;
  const std::optional<unsigned> v = AskNumber({.prompt = prompt, .boxColumn = 30, .boxRow = row - 1,
                                               .fieldColumn = 72, .fieldRow = row, .digits = 4,
                                               .largest = kLargestWord, .tooLarge = kBadValue,
                                               .errorColumn = 15, .errorRow = 12});
  if (!v) return;
  toolkit::RestoreScreen();
  s.machine.Memory[a] = static_cast<uint16_t>(*v);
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
    end = ExecuteMenuKey(s, key);
    if (s.machine.Halted && !s.HaltNoticeShown) {
      s.HaltNoticeShown = true;
      toolkit::ClearMessageLines();
      toolkit::SetMessageLine(1, kHaltNotice1);
      toolkit::SetMessageLine(2, kHaltNotice2);
      toolkit::ShowMessageBox(1, 1, 2);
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
  DrawRegisters(s.machine);
  DrawMemoryPanel(s.machine, s.panels);
  s.HaltNoticeShown = false;
  return ExecutionMenu(s);
}

}  // namespace console
