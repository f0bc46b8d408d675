// The simulator screen of a loaded program: the execution menu, a loop of one key per
// command, with the run, step, dialog and leaving commands.
#pragma once

#include <cstdint>

namespace console {

// What the simulator calls outside the console: the editor (E) and the data path view (R).
struct SimulatorHooks {
  void (*editProgram)() = nullptr;
  void (*runDataPathView)(uint8_t opCode) = nullptr;
};

struct SimulatorState {
  SimulatorHooks hooks;
  bool HaltNoticeShown = false;
  // The clock of the runs (milliseconds) and how often they ask it, in instructions; tests
  // put in a clock of their own.
  uint64_t (*nowMs)() = nullptr;
  uint64_t pollEvery = 0;
};
SimulatorState& Simulator();
void ResetSimulator();

// Texts of the notices of a run.
namespace run_text {
inline constexpr const char* kRunning = " Ejecutando...  Pulse una tecla para detenerlo. ";
inline constexpr const char* kExecutedLabel = " Instrucciones ejecutadas : ";
inline constexpr const char* kInterrupted =
    " Ejecución interrumpida. Pulse <ESC> para volver al menú. ";
inline constexpr const char* kEndlessLoop = "  Bucle sin fin: el programa no se detendrá nunca.  ";
inline constexpr const char* kEndlessLoopEsc = "        Pulse <ESC> para volver al menú.            ";
}  // namespace run_text
// A run still going after this long shows that it runs; the count is refreshed as often.
constexpr uint64_t kRunningBoxAfterMs = 500;
// The keyboard is asked this often during a run.
constexpr uint64_t kKeyPollMs = 20;

// Loads the listing, draws the panels, resets the registers and runs the menu.
void StartSimulation(const SimulatorHooks& hooks);
// Reads keys and carries out their commands until S or s, or until StartOver is set.
void ExecutionMenu();
// One key of the menu, an extended key given by its scan code.
void ExecuteMenuKey(uint8_t key);

void RunToHalt();
void StepOnce();
void StepWithDataPath();
void RunToAddress();
void ModifyRegister();
void SetPanelStart();
void ModifyMemoryWord();

}  // namespace console
