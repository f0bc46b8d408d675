// The two passes: pass 1 reads the source lines and keeps the link map, pass 2 places the
// words in the memory image, resolving forward references and checking every address.
#include <algorithm>
#include <limits>

#include "assembler/passes.h"

namespace assembler {
namespace {

// The link map's fields are 16 bits wide; a count beyond them stays at the top.
uint16_t Field16(size_t value) {
  return static_cast<uint16_t>(std::min<size_t>(value, std::numeric_limits<uint16_t>::max()));
}

void AddError(AssemblerState& s, uint32_t lineNo, uint8_t code, uint32_t firstLine = 0) {
  s.Errors.push_back(ErrorEntry{lineNo, code, firstLine});
}

// Places a word whose address part is known; an address part beyond the memory stops it.
void StoreWord(AssemblerState& s, PendingWord& word, std::array<machine::Word12, machine::kMemoryWords>& image) {
  if (word.Operand > machine::kAddressMask) {
    AddError(s, word.LineNo, kErrAddressTooLarge);
    return;
  }
  word.Word = static_cast<uint16_t>((word.Word & machine::kOpCodeMask) | word.Operand);
  image[word.Address] = word.Word;
}

}  // namespace

// ---- pass 1 ----

void AssembleSource(AssemblerState& s, const std::vector<std::string>& lines) {
  ResetState(s);
  s.LinkMap.reserve(lines.size());
  for (size_t k = 0; k < lines.size() && !s.EndSeen; ++k) {
    if (s.LineNo < std::numeric_limits<uint32_t>::max()) ++s.LineNo;
    ResetLine(s, lines[k]);
    if (s.Line.LineLength > 0) ScanLine(s);
    s.LinkMap.push_back(formats::LinkRecord{Field16(s.LineNo), Field16(s.LineStartAddress),
                                            static_cast<uint8_t>(s.Line.LineHoldsWord ? 1 : 0)});
    if (s.Line.ErrorCode != 0) AddError(s, s.LineNo, s.Line.ErrorCode, s.Line.FirstDefinition);
    if (s.Errors.size() >= kPassOneErrorRoom) s.EndSeen = true;
  }
  if (!s.EndSeen) AddError(s, s.LineNo, kErrMissingEnd);
}

// ---- pass 2 ----

void PlaceWords(AssemblerState& s, std::array<machine::Word12, machine::kMemoryWords>& image) {
  for (PendingWord& word : s.WordList) {
    // A word beyond the memory is never placed: the program has outgrown it.
    if (word.Address >= image.size()) {
      AddError(s, word.LineNo, kErrAddressTooLarge);
    } else if (word.Resolved) {
      StoreWord(s, word, image);
    } else if (word.Operand == 0) {
      image[word.Address] = word.Word;  // DATA keeps all 12 bits of its value
    } else {
      const size_t ordinal = word.Operand;
      if (ordinal > s.SymbolTable.size() || !s.SymbolTable[ordinal - 1].Defined) {
        AddError(s, word.LineNo, kErrUndefinedLabel);
        continue;
      }
      word.Operand = s.SymbolTable[ordinal - 1].Value;
      StoreWord(s, word, image);
    }
  }
}

}  // namespace assembler
