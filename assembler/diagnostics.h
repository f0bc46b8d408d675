// The legend's copy of an error: the message naming what the line holds where the error
// lies, and for the slips beginners make most, a short hint on how to mend it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace assembler {

// A label defined a second time; the first definition keeps its value.
constexpr uint8_t kErrDuplicateLabel = 16;
// Its text in the error list, in the style of the others.
constexpr std::string_view kDuplicateLabelMessage = "Etiqueta ya definida.";

// The legend row is 80 columns: a diagnosis is at most this many characters, each of them
// one code page 437 byte, cut at a character (never inside a UTF-8 sequence).
constexpr size_t kDiagnosisLimit = 79;
// A word named in a diagnosis is cut to this many characters, so the hint after it shows.
constexpr size_t kNamedWordLimit = 12;

struct Diagnosis {
  std::string Text;       // UTF-8, at most kDiagnosisLimit characters
  std::string_view Hint;  // the name of the hint that applied, or empty
};

// The legend's copy of error `code` of the source line `line` (code page 437 bytes, as the
// editor holds it). `firstDefinition` is, for code 16, the line of the label's first
// definition (0: not known). When the line no longer gets the scanner's `code` (it was
// edited since), the copy is the plain message.
Diagnosis DiagnoseLine(std::string_view line, uint8_t code, uint32_t firstDefinition = 0);

// The names of the hints, in the order they are tried.
std::vector<std::string_view> HintNames();

// The error code the scanner gives the line by itself (0, or one of 1..10, 12, 13): the
// reading that finds where each error's word lies.
uint8_t LineErrorCode(std::string_view line);

}  // namespace assembler
