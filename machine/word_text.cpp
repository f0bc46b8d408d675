// Octal, decimal and instruction text of machine words.
#include "machine/word_text.h"

#include "machine/instruction_set.h"

namespace machine {

std::string OctalText(uint16_t value) {
  std::string s;
  do {
    s.insert(s.begin(), static_cast<char>('0' + value % 8));
    value /= 8;
  } while (value != 0);
  if (s.size() < 4) s.insert(0, 4 - s.size(), '0');
  return s;
}

std::string DecimalText(uint16_t value, bool pad) {
  std::string s = std::to_string(value);
  if (pad && s.size() < 3) s.insert(0, 3 - s.size(), ' ');
  return s;
}

std::string InstructionText(uint16_t cell) {
  // The code comes from the whole cell, so a cell above 4095 shows as unknown.
  const unsigned code = cell >> kOpCodeShift;
  std::string s;
  if (code < kOperations.size()) {
    s = kOperations[code].mnemonic;
    if (kOperations[code].operand == OperandKind::Address) s += " /" + DecimalText(AddressOf(cell), false);
  } else {
    s = "????";
  }
  s.resize(8, ' ');
  return s;
}

}  // namespace machine
