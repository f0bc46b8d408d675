// Execution menu: key dispatch, the run and step commands with their notices, the dialogs.
#include "console/execution_menu.h"

#include <chrono>
#include <optional>
#include <string>

#include "console/panels.h"
#include "machine/machine.h"
#include "machine/run.h"
#include "platform/console.h"
#include "program/program_files.h"
#include "program/program_name.h"
#include "toolkit/toolkit.h"

namespace console {
namespace {

SimulatorState gSimulator;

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

constexpr uint16_t kLargestWord = 4095;
constexpr uint16_t kLargestAddress = 511;

uint64_t SteadyMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
uint64_t NowMs() { return gSimulator.nowMs ? gSimulator.nowMs() : SteadyMs(); }

// The value of a field of digits; fields hold at most 4, so it always fits.
unsigned FieldValue() {
  unsigned v = 0;
  for (char c : toolkit::FieldText()) v = v * 10 + static_cast<unsigned>(c - '0');
  return v;
}

void WaitForEsc() { toolkit::ReadKeyAmong("\x1b"); }

void RedrawMachine() {
  const machine::MachineState& m = machine::Machine();
  DrawExecutionPanel(m.CP);
  DrawRegisters();
  DrawMemoryPanel(Panels().SelectedRow);
}

// A notice of our own, centred on the EJECUCION panel over the clean screen.
void ShowRunBox(int n) {
  toolkit::RestoreScreen();
  toolkit::ShowCentredBox(2, 61, kExecutionFirstRow, kExecutionFirstRow + kExecutionRows - 1, n);
}

struct RunWatch {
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
  const uint64_t now = NowMs();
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
void RunWithNotices(std::optional<uint16_t> stop) {
  const uint64_t start = NowMs();
  RunWatch watch{start + kRunningBoxAfterMs, start + kKeyPollMs};
  machine::RunControl control;
  control.stopAddress = stop;
  control.poll = PollRun;
  control.pollContext = &watch;
  if (gSimulator.pollEvery != 0) control.pollEvery = gSimulator.pollEvery;
  const machine::RunResult r = machine::Run(machine::Machine(), control);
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

}  // namespace

SimulatorState& Simulator() { return gSimulator; }
void ResetSimulator() { gSimulator = SimulatorState{}; }

void RunToHalt() {
  toolkit::SaveScreen();
  RunWithNotices(std::nullopt);
  RedrawMachine();
}

void StepOnce() {
  machine::ExecuteInstruction(machine::Machine());
  const machine::MachineState& m = machine::Machine();
  DrawExecutionPanel(m.CP);
  DrawMemoryPanel(Panels().SelectedRow);
  DrawRegisters();
}

void StepWithDataPath() {
  StepOnce();
  toolkit::SaveScreen();
  if (gSimulator.hooks.runDataPathView) {
    gSimulator.hooks.runDataPathView(machine::Machine().OpCode);
  }
  toolkit::RestoreScreen();
}

void RunToAddress() {
  toolkit::SaveScreen();
  toolkit::ClearMessageLines();
  toolkit::SetMessageLine(1, kStopWhere);
  toolkit::ShowMessageBox(19, 12, 1);
  toolkit::ReadField(55, 13, 3, toolkit::FieldClass::DigitChars);
  if (toolkit::FieldText().empty()) {
    toolkit::RestoreScreen();
    return;
  }
  const unsigned v = FieldValue();
  if (v <= kLargestAddress) {
    RunWithNotices(static_cast<uint16_t>(v));
    RedrawMachine();
    return;
  }
  toolkit::ClearMessageLines();
  toolkit::SetMessageLine(1, kBadPosition);
  toolkit::ShowMessageBox(11, 17, 1);
  WaitForEsc();
  toolkit::RestoreScreen();
}

void ModifyRegister() {
  machine::MachineState& m = machine::Machine();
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
  DrawRegisters();
  DrawExecutionPanel(m.CP);
}

void SetPanelStart() {
  toolkit::SaveScreen();
  toolkit::ClearMessageLines();
  toolkit::SetMessageLine(1, kFirstPosition);
  toolkit::ShowMessageBox(30, 6, 1);
  toolkit::ReadField(63, 7, 3, toolkit::FieldClass::DigitChars);
  if (toolkit::FieldText().empty()) {
    toolkit::RestoreScreen();
    return;
  }
  const unsigned v = FieldValue();
  if (v <= kLastPanelTop) {
    Panels().PanelTop = static_cast<uint16_t>(v);
    toolkit::RestoreScreen();
    DrawMemoryPanel(kMemoryFirstRow);
    return;
  }
  toolkit::ClearMessageLines();
  toolkit::SetMessageLine(1, kBadPosition);
  toolkit::ShowMessageBox(11, 12, 1);
  WaitForEsc();
  toolkit::RestoreScreen();
}

void ModifyMemoryWord() {
  PanelState& panels = Panels();
  const uint16_t a = SelectedAddress();
  const int row = panels.SelectedRow;
  toolkit::SaveScreen();
  toolkit::ClearMessageLines();
  toolkit::SetMessageLine(1, std::string(kNewContent) +
                        panels.memoryAddressTexts[static_cast<size_t>(row - kMemoryFirstRow)] +
                        kNewContentEnd);
  toolkit::ShowMessageBox(30, row - 1, 1);
  toolkit::ReadField(72, row, 4, toolkit::FieldClass::DigitChars);
  if (toolkit::FieldText().empty()) {
    toolkit::RestoreScreen();
    return;
  }
  const unsigned v = FieldValue();
  if (v <= kLargestWord) {
    toolkit::RestoreScreen();
    machine::Machine().Memory[a] = static_cast<uint16_t>(v);
    DrawMemoryPanel(row);
    for (const ExecutionRow& shown : panels.executionRows) {
      if (shown.Address == a) {
        DrawExecutionPanel(panels.executionRows[0].Address);
        break;
      }
    }
    return;
  }
  toolkit::ClearMessageLines();
  toolkit::SetMessageLine(1, kBadValue);
  toolkit::ShowMessageBox(15, 12, 1);
  WaitForEsc();
  toolkit::RestoreScreen();
}

void ExecuteMenuKey(uint8_t key) {
  const bool halted = machine::Machine().Halted;
  program::MainLoopFlags& flags = program::Flags();
  if (IsAny(key, 'J', 'j')) {
    if (!halted) RunToHalt();
  } else if (IsAny(key, 'A', 'a')) {
    if (!halted) StepOnce();
  } else if (IsAny(key, 'R', 'r')) {
    if (!halted) StepWithDataPath();
  } else if (IsAny(key, 'I', 'i')) {
    if (!halted) RunToAddress();
  } else if (IsAny(key, 'G', 'g')) {
    if (!halted) ModifyRegister();
  } else if (IsAny(key, 'M', 'm')) {
    SetPanelStart();
  } else if (key == 'H') {  // also the Up arrow's scan code
    MemoryCursorUp();
  } else if (key == 'P') {  // also the Down arrow's scan code
    MemoryCursorDown();
  } else if (IsAny(key, 'C', 'c')) {
    ModifyMemoryWord();
  } else if (IsAny(key, 'E', 'e')) {
    if (gSimulator.hooks.editProgram) gSimulator.hooks.editProgram();
  } else if (IsAny(key, 'O', 'o')) {
    flags.StartOver = true;
    flags.SourceExists = false;
  }
}

void ExecutionMenu() {
  uint8_t key = 0;
  do {
    platform::GotoXY(79, 25);
    key = platform::ReadKey();
    if (key == 0) key = platform::ReadKey();
    ExecuteMenuKey(key);
    if (machine::Machine().Halted && !gSimulator.HaltNoticeShown) {
      gSimulator.HaltNoticeShown = true;
      toolkit::ClearMessageLines();
      toolkit::SetMessageLine(1, kHaltNotice1);
      toolkit::SetMessageLine(2, kHaltNotice2);
      toolkit::ShowMessageBox(1, 1, 2);
    }
  } while (!IsAny(key, 'S', 's') && !program::Flags().StartOver);
  platform::ClearScreen();
}

void StartSimulation(const SimulatorHooks& hooks) {
  gSimulator.hooks = hooks;
  program::LoadSourceListing();
  DrawExecutionPanel(0);
  machine::ResetRegisters(machine::Machine());
  DrawRegisters();
  PanelState& panels = Panels();
  panels.SelectedRow = kMemoryFirstRow;
  panels.PanelTop = 0;
  DrawMemoryPanel(kMemoryFirstRow);
  gSimulator.HaltNoticeShown = false;
  program::Flags().StartOver = false;
  ExecutionMenu();
}

}  // namespace console
