// Pass 1 of the assembler over a source read for its names only: the symbol table and the
// errors of the source, without a link map or anything else written beside it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "assembler/passes.h"

namespace assembler {

// Reads the source file `sourcePath` (opened for reading only) through the same scanner and
// symbol table as AssembleSource; s.SymbolTable and s.Errors hold the result. Returns the
// first failing file operation's result, or 0.
platform::IoResult ScanSourceInMemory(AssemblerState& s, const std::string& sourcePath);

// The value of the defined symbol `name` as an instruction naming it would take it, or none
// (never defined, or not a name the language allows).
std::optional<size_t> SymbolValue(const AssemblerState& s, std::string_view name);

// A symbol's name without the blanks it is stored with.
std::string_view SymbolName(const SymbolEntry& e);

}  // namespace assembler
