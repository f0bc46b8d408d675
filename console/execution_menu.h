// The simulator screen of a loaded program: the execution menu, a loop of one key per
// command, with the run, step, dialog and leaving commands.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/panels.h"
#include "machine/history.h"
#include "machine/machine.h"
#include "platform/model/console.h"
#include "program/program_files.h"
#include "program/run_text.h"

namespace console {

// What the simulator calls outside the console: the data path view (R) of the machine.
struct SimulatorHooks {
  void (*runDataPathView)(const machine::MachineState& m, uint8_t opCode) = nullptr;
};

// How the simulator was left: Salir, Otro programa, or Editar/Ensamblar (the program is edited
// and then loaded afresh).
enum class SimulatorEnd { Leave, OtherProgram, Edit };

// The simulator of one program: the machine it runs on and the files it was loaded from,
// held by reference, and the state of its screen.
struct Simulator {
  Simulator(machine::MachineState& m, const program::ProgramFilesState& files) : machine(m), program(files) {}

  machine::MachineState& machine;
  const program::ProgramFilesState& program;
  PanelState panels;
  SimulatorHooks hooks;
  bool HaltNoticeShown = false;
  // Every instruction and change by hand since the load, for the way back.
  machine::History history;
  // The screen as it was under the HALT notice, put back when a step back leaves HALT.
  std::array<uint8_t, platform::kPageBytes> underHaltNotice{};
  bool underHaltNoticeKept = false;
  // The command just carried out has drawn the panels with its changes.
  bool changesDrawn = false;
  // The base name of the program's files, where V looks for the cases file beside the source.
  std::string programName;
  // The clock of the runs (milliseconds) and how often they ask it, in instructions; tests
  // put in a clock of their own.
  uint64_t (*nowMs)() = nullptr;
  uint64_t pollEvery = 0;
};

// Texts of the notices of a run.
namespace run_text = program::run_text;
// A run still going after this long shows that it runs; the count is refreshed as often.
constexpr uint64_t kRunningBoxAfterMs = 500;
// The keyboard is asked this often during a run.
constexpr uint64_t kKeyPollMs = 20;

// Draws the panels of a program whose three files are loaded, resets the registers and runs
// the menu until it is left.
SimulatorEnd StartSimulation(Simulator& s, const SimulatorHooks& hooks);
// Reads keys and carries out their commands until one leaves the simulator.
SimulatorEnd ExecutionMenu(Simulator& s);

void RunToHalt(Simulator& s);
void StepOnce(Simulator& s);
void StepWithDataPath(Simulator& s);
void RunToAddress(Simulator& s);
void ModifyRegister(Simulator& s);
void SetPanelStart(Simulator& s);
void ModifyMemoryWord(Simulator& s);

}  // namespace console
