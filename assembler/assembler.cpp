// The assembler's one state, its error messages, and the entry its callers use.
#include "assembler/assembler.h"

#include <array>

#include "assembler/passes.h"

namespace assembler {
namespace {

AssemblerState gState;

// Indexed by error code; shown after "*** ERROR *** en linea nº N : ".
constexpr std::array<std::string_view, 16> kErrorMessages = {
    "",
    "Carácter de comienzo de línea incorrecto. ",
    "Se esperaba una instrucción. ",
    "Código de operación incorrecto. ",
    "Campo de dirección incorrecto.",
    "Número incorrecto.",
    "Carácter extraño.",
    "Constante simbólica demasiado larga. ",
    "Número demasiado grande.",
    "Se espera un número en DATA.",
    "Se espera una etiqueta en EQU.",
    "Falta la directiva END.",
    "Falta espacio separador.",
    "Falta campo de dirección.",
    "Etiqueta no definida.",
    "Número demasiado grande.",
};

}  // namespace

AssemblerState& State() { return gState; }

void ResetState(AssemblerState& s) { s = AssemblerState{}; }

std::string_view ErrorMessage(uint8_t code) {
  return code < kErrorMessages.size() ? kErrorMessages[code] : std::string_view{};
}

const std::vector<ErrorEntry>& ErrorList() { return gState.Errors; }

platform::IoResult AssembleProgram(const std::string& baseName) { return AssembleProgram(gState, baseName); }

void ResetAssembler() { ResetState(gState); }

}  // namespace assembler
