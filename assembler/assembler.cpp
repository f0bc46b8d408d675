// The assembler's error messages, the entry its callers use, and the search of its symbols.
#include "assembler/assembler.h"

#include <array>

#include "assembler/diagnostics.h"
#include "assembler/passes.h"

namespace assembler {
namespace {

// Indexed by error code; shown after "*** ERROR *** en linea nº N : ".
constexpr std::array<std::string_view, 17> kErrorMessages = {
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
    kDuplicateLabelMessage,
};

std::string_view Trimmed(std::string_view name) {
  const size_t last = name.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view{} : name.substr(0, last + 1);
}

}  // namespace

void ResetState(AssemblerState& s) { s = AssemblerState{}; }

std::string_view ErrorMessage(uint8_t code) {
  return code < kErrorMessages.size() ? kErrorMessages[code] : std::string_view{};
}

Assembly Assemble(const std::vector<std::string>& lines) {
  AssemblerState s;
  AssembleSource(s, lines);
  Assembly a;
  if (s.Errors.empty()) {
    a.PassTwoRan = true;
    PlaceWords(s, a.Image);
  }
  a.LinkMap = std::move(s.LinkMap);
  a.Errors = std::move(s.Errors);
  a.Symbols.reserve(s.SymbolTable.size());
  for (const SymbolEntry& e : s.SymbolTable) a.Symbols.push_back(Symbol{std::string(Trimmed(e.Name)), e.Value, e.Defined});
  return a;
}

std::optional<size_t> SymbolValue(const Assembly& a, std::string_view name) {
  // As the table stores names: blank-padded to their full length, so trailing blanks of the
  // question do not count and a longer name is none of its own.
  if (name.empty() || name.size() > kNameLength) return std::nullopt;
  name = Trimmed(name);
  for (const Symbol& e : a.Symbols) {
    // The first entry of a name is the one every search finds.
    if (e.Name == name) return e.Defined ? std::optional<size_t>(e.Value) : std::nullopt;
  }
  return std::nullopt;
}

}  // namespace assembler
