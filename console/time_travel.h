// The simulator's way back: stepping back, going back to an address, the writers of a cell,
// the changes of the last command drawn apart, the count of instructions, and the help box.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "console/execution_menu.h"
#include "machine/machine.h"
#include "program/program_files.h"
#include "toolkit/toolkit.h"

namespace console {

// Keys of these commands: letters that no extended key's scan code delivers, but B (F8),
// which only steps back; F1 delivers ';'.
constexpr uint8_t kBackKey = 'B';
constexpr uint8_t kBackKeyLower = 'b';
constexpr uint8_t kBackToAddressKey = 'L';
constexpr uint8_t kWhoWroteKey = 'F';
constexpr uint8_t kHelpKey = ';';

namespace back_text {
inline constexpr const char* kBackWhere = " Volver atrás hasta la posición :          ";
inline constexpr const char* kWritesTitle = " ESCRITURAS DE LA POSICION ";
inline constexpr const char* kNoWrite = " Nadie la ha escrito desde la carga.";
inline constexpr const char* kNoEarlierWrite = " No hay escrituras anteriores.";
inline constexpr const char* kByHand = " Cambiada a mano con Contenido, tras ";
inline constexpr const char* kWritesKeys = " <F> escritura anterior    <ESC> volver al menú";
}  // namespace back_text

// The address typed into an address field: a decimal number up to 511, or a label of the
// loaded program (as written, or else in any case); none for anything else.
std::optional<uint16_t> AddressOfText(const program::ProgramFilesState& program, const std::string& text);
// The dialog of Ir Hasta and of going back: asks for an address or a label in the box of
// `prompt`. An answer leaves the dialog on the screen and the screen before it saved; an
// empty field restores the screen; a wrong one shows its error box until ESC, then restores.
std::optional<uint16_t> AskAddress(const Simulator& s, const char* prompt, toolkit::ScreenSnapshot& saved);

// Starts the history at the machine as it stands, when it has none.
void EnsureHistory(Simulator& s);
// The register line with the changes of the last command and the instructions since the load.
void DrawRegisterLine(const Simulator& s);
// After a command: what it changed becomes the changes shown, and the panels are drawn again
// when either the old or the new changes show anything.
void ShowChanges(Simulator& s, const machine::MachineState& before);
// The HALT notice covers the top rows: what it covers is kept, to be put back when a step
// back leaves the halted state.
void KeepUnderHaltNotice(Simulator& s);

void StepBackCommand(Simulator& s);
void BackToAddressCommand(Simulator& s);
void WhoWroteCommand(Simulator& s);
void ShowSimulatorHelp();

// The second line of the endless loop's notice, as wide as the first: where the loop lies and
// its period; empty when the loop is not found within `most` instructions.
std::string EndlessLoopWhere(const machine::MachineState& m, uint64_t most);

}  // namespace console
