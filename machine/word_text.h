// The text forms of machine words in the panels: octal, decimal and instruction text.
#pragma once

#include <cstdint>
#include <string>

namespace machine {

// Octal digits with leading zeros up to 4; larger values give all their digits.
std::string OctalText(uint16_t value);
// Decimal digits; with pad, blanks in front up to 3 characters.
std::string DecimalText(uint16_t value, bool pad);
// Exactly 8 characters: the mnemonic, for ST..BZ " /" and the decimal address, blank-padded.
std::string InstructionText(uint16_t cell);

}  // namespace machine
