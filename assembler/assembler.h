// The assembler as its callers see it: source lines in; the memory image, the link map, the
// error list and the symbol table out. It reads and writes no file: formats/ writes the
// .LNK and .OBJ files of a result.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/link_record.h"
#include "machine/machine.h"

namespace assembler {

// Characters of a source line that count; a reader may hand over longer lines.
constexpr size_t kLineKeep = 80;

struct ErrorEntry {
  uint32_t LineNo = 0;
  uint8_t Code = 0;  // 1..16
  // For code 16 (a label defined twice), the line of the label's first definition; else 0.
  uint32_t FirstLine = 0;
  bool operator==(const ErrorEntry&) const = default;
};

// The message of an error code (UTF-8), as the error list shows it.
std::string_view ErrorMessage(uint8_t code);

// A name of the symbol table, without the blanks it is stored with.
struct Symbol {
  std::string Name;
  size_t Value = 0;  // a label's address or an EQU value
  bool Defined = false;
};

struct Assembly {
  // One record for each line pass 1 read: it stops after END or at its hundredth error.
  std::vector<formats::LinkRecord> LinkMap;
  // In order of detection: pass 1's, then pass 2's.
  std::vector<ErrorEntry> Errors;
  // In order of first appearance; an EQU of a name already used adds a second entry, which
  // no search finds.
  std::vector<Symbol> Symbols;
  // Pass 2 runs only after an error-free pass 1; with no errors at all, Image is the object
  // image, every word no line placed being 0.
  bool PassTwoRan = false;
  std::array<machine::Word12, machine::kMemoryWords> Image{};
};

// The two passes over `lines`, the source's lines in order (as a text reader gives them: a
// file without any line gives none).
Assembly Assemble(const std::vector<std::string>& lines);

// The value of the defined symbol `name` as an instruction naming it would take it, or none
// (never defined, or not a name the language allows).
std::optional<size_t> SymbolValue(const Assembly& a, std::string_view name);

}  // namespace assembler
