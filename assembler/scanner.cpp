// The line scanner: the character classes of the language, the primitives that read names,
// operation names, numbers and address fields, the work of each operation and directive,
// and the symbol table and word list that they fill.
#include <algorithm>

#include "assembler/diagnostics.h"
#include "assembler/passes.h"

namespace assembler {
namespace {

constexpr bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }
constexpr bool IsSymbolChar(char c) { return IsLetter(c) || IsDigit(c) || c == '-'; }

// An operation name can only begin with the first letter of one of the names...
constexpr bool IsOperationInitial(char c) {
  for (std::string_view name : MnemonicTable) {
    if (name.front() == c) return true;
  }
  return false;
}
// ... and go on only with letters that occur in the names.
constexpr bool IsMnemonicLetter(char c) {
  for (std::string_view name : MnemonicTable) {
    if (name.find(c) != std::string_view::npos) return true;
  }
  return false;
}

static_assert(IsOperationInitial('H') && !IsOperationInitial('T') && !IsOperationInitial('l'));
static_assert(IsMnemonicLetter('Q') && IsMnemonicLetter('Z') && !IsMnemonicLetter('X'));

// The operation codes are the table's indices, so an operation's word is index x 512.
constexpr bool IndicesAreOpCodes() {
  for (size_t i = 0; i < kOperationCount; ++i) {
    if (machine::kOperations[i].code != i) return false;
  }
  return true;
}
static_assert(IndicesAreOpCodes());

bool AtEnd(const LineScanner& l) { return l.ScanPos > l.LineLength; }
char Current(const LineScanner& l) { return l.LineText[l.ScanPos - 1]; }
void NoteLineEnd(LineScanner& l) {
  if (AtEnd(l)) l.AtLineEnd = true;
}
void SetError(LineScanner& l, uint8_t code) { l.ErrorCode = code; }

bool TakesAddress(uint8_t index) {
  return index < kOperationCount && machine::kOperations[index].operand == machine::OperandKind::Address;
}

uint16_t OperationBits(uint8_t index) {
  return static_cast<uint16_t>(machine::kOperations[index].code << machine::kOpCodeShift);
}

}  // namespace

void ResetLine(AssemblerState& s, std::string_view text) {
  LineScanner& l = s.Line;
  l.LineText.assign(text.substr(0, kLineKeep));
  l.LineLength = l.LineText.size();
  l.ScanPos = 1;
  l.AtLineEnd = false;
  l.HasLabel = false;
  l.LineHoldsWord = false;
  l.OperandResolved = false;
  l.ErrorCode = 0;
  l.FirstDefinition = 0;
  l.WordValue = 0;
  l.OperandValue = 0;
  l.OpcodeIndex = 0;
  l.NameBuffer.assign(kNameLength, ' ');
  s.LineStartAddress = s.LocationCounter;
}

void SkipBlanks(LineScanner& l) {
  while (!AtEnd(l) && IsBlank(Current(l))) ++l.ScanPos;
  l.AtLineEnd = AtEnd(l);
}

void ReadName(LineScanner& l) {
  l.NameBuffer.assign(kNameLength, ' ');
  size_t copied = 0;
  l.NameBuffer[copied++] = Current(l);
  ++l.ScanPos;
  while (copied < kNameLength && !AtEnd(l) && IsSymbolChar(Current(l))) {
    l.NameBuffer[copied++] = Current(l);
    ++l.ScanPos;
  }
  NoteLineEnd(l);
  if (copied == kNameLength && !l.AtLineEnd && IsSymbolChar(Current(l))) SetError(l, kErrNameTooLong);
}

void ReadMnemonic(LineScanner& l) {
  std::string taken(1, Current(l));
  ++l.ScanPos;
  while (taken.size() < kMnemonicMaxLength && !AtEnd(l) && IsMnemonicLetter(Current(l))) {
    taken += Current(l);
    ++l.ScanPos;
  }
  NoteLineEnd(l);
  if (taken.size() == kMnemonicMaxLength && !l.AtLineEnd && IsMnemonicLetter(Current(l))) {
    SetError(l, kErrBadOpcode);
  }
  const auto found = std::find(MnemonicTable.begin(), MnemonicTable.end(), taken);
  if (found != MnemonicTable.end()) {
    l.OpcodeIndex = static_cast<uint8_t>(found - MnemonicTable.begin());
  } else {
    SetError(l, kErrBadOpcode);
  }
}

void ReadNumber(LineScanner& l, NumberMode mode) {
  l.OperandValue = 0;
  size_t digits = 0;
  uint32_t value = 0;
  while (!AtEnd(l) && IsDigit(Current(l))) {
    // Read whole, saturating: a long number is never taken for its first digits.
    value = std::min<uint32_t>(value * 10 + static_cast<uint32_t>(Current(l) - '0'), kNumberLimit);
    ++digits;
    ++l.ScanPos;
  }
  NoteLineEnd(l);
  if (mode == NumberMode::Data) {
    l.WordValue = static_cast<uint16_t>(value);
    if (value > kDataLimit) SetError(l, kErrDataTooLarge);
  } else {
    l.OperandValue = value;
  }
  if (digits == 0) SetError(l, kErrBadNumber);
}

void ReadAddressField(AssemblerState& s) {
  LineScanner& l = s.Line;
  if (l.AtLineEnd) {
    SetError(l, kErrMissingAddress);
    return;
  }
  if (Current(l) != '/') {
    SetError(l, kErrBadAddressField);
    return;
  }
  ++l.ScanPos;
  NoteLineEnd(l);
  if (l.AtLineEnd) {
    SetError(l, kErrBadAddressField);
    return;
  }
  if (IsLetter(Current(l))) {
    l.OperandResolved = false;
    ReadName(l);
    ReferenceSymbol(s);  // also after a name that was too long
  } else {
    l.OperandResolved = true;
    ReadNumber(l, NumberMode::Plain);
  }
}

void CheckTrailer(LineScanner& l) {
  SkipBlanks(l);
  if (!l.AtLineEnd && Current(l) != ';') SetError(l, kErrStrayCharacter);
}

void ProcessOperation(AssemblerState& s) {
  LineScanner& l = s.Line;
  SkipBlanks(l);
  const uint8_t index = l.OpcodeIndex;
  if (TakesAddress(index)) {
    l.WordValue = static_cast<uint16_t>(l.WordValue + OperationBits(index));
    l.LineHoldsWord = true;
    ReadAddressField(s);
    if (l.ErrorCode != 0) return;  // no word, the counter stays
    CheckTrailer(l);
    AddPendingWord(s);
    ++s.LocationCounter;
  } else if (index < kOperationCount) {
    // CLR, DEC, HALT: no operand, the address part is 0.
    l.WordValue = static_cast<uint16_t>(l.WordValue + OperationBits(index));
    l.LineHoldsWord = true;
    l.OperandResolved = true;
    l.OperandValue = 0;
    CheckTrailer(l);
    AddPendingWord(s);
    ++s.LocationCounter;
  } else if (index == kDirectiveData) {
    l.LineHoldsWord = true;
    if (!l.AtLineEnd && IsDigit(Current(l))) {
      ReadNumber(l, NumberMode::Data);
    } else {
      SetError(l, kErrDataNumberExpected);
    }
    // A stray character after the value does not take the word back.
    CheckTrailer(l);
    AddPendingWord(s);
    ++s.LocationCounter;
  } else if (index == kDirectiveRes) {
    ReadNumber(l, NumberMode::Plain);
    if (l.ErrorCode == 0) s.LocationCounter += l.OperandValue;  // every count reserves
    CheckTrailer(l);
  } else if (index == kDirectiveEqu) {
    ReadNumber(l, NumberMode::Plain);
    if (l.ErrorCode != 0) return;
    AddSymbol(s, l.NameBuffer, l.OperandValue, true);
    CheckTrailer(l);
  } else if (index == kDirectiveEnd) {
    s.EndSeen = true;  // nothing after END is examined
  }
}

void ScanLine(AssemblerState& s) {
  LineScanner& l = s.Line;
  l.ScanPos = 1;
  if (l.LineLength == 0) return;
  const char first = Current(l);
  if (first == ';') return;
  if (first == ' ') {
    SkipBlanks(l);
    if (l.AtLineEnd || Current(l) == ';') return;
    if (!IsOperationInitial(Current(l))) {
      SetError(l, kErrInstructionExpected);
      return;
    }
    ReadMnemonic(l);
    // Only a space separates a name from its operand.
    if (!l.AtLineEnd && Current(l) != ' ') SetError(l, kErrMissingSeparator);
    if (l.ErrorCode != 0) return;
    if (l.OpcodeIndex == kDirectiveEqu) {
      SetError(l, kErrEquLabelExpected);
      return;
    }
    ProcessOperation(s);
    return;
  }
  if (IsLetter(first)) {
    ReadName(l);
    if (l.ErrorCode != 0) return;
    SkipBlanks(l);
    if (l.AtLineEnd) {
      SetError(l, kErrInstructionExpected);
      return;
    }
    l.HasLabel = true;
    if (!IsOperationInitial(Current(l))) {
      SetError(l, kErrInstructionExpected);
      return;
    }
    ReadMnemonic(l);
    if (!l.AtLineEnd && Current(l) != ' ') SetError(l, kErrMissingSeparator);
    if (l.ErrorCode != 0) return;
    const bool fresh = l.OpcodeIndex == kDirectiveEqu || DefineLabel(s);
    ProcessOperation(s);
    // The line's own error, if it has one, says more about it than the name does.
    if (!fresh && l.ErrorCode == 0) {
      SetError(l, kErrDuplicateLabel);
    } else {
      l.FirstDefinition = 0;
    }
    return;
  }
  SetError(l, kErrLineStart);
}

// ---- symbol table and word list ----

void AddSymbol(AssemblerState& s, const std::string& name, size_t value, bool defined) {
  s.SymbolTable.push_back(SymbolEntry{name, value, defined, defined ? s.LineNo : 0});
  s.FirstEntry.emplace(name, s.SymbolTable.size() - 1);  // keeps an earlier entry
}

bool DefineLabel(AssemblerState& s) {
  const auto found = s.FirstEntry.find(s.Line.NameBuffer);
  if (found == s.FirstEntry.end()) {
    AddSymbol(s, s.Line.NameBuffer, s.LocationCounter, true);
    return true;
  }
  SymbolEntry& e = s.SymbolTable[found->second];
  if (e.Defined) {
    // A block copied without renaming its label: moving the label would run the wrong code.
    s.Line.FirstDefinition = e.DefinedOn;
    return false;
  }
  e.Value = s.LocationCounter;  // a forward use, defined now
  e.Defined = true;
  e.DefinedOn = s.LineNo;
  return true;
}

void ReferenceSymbol(AssemblerState& s) {
  LineScanner& l = s.Line;
  const auto found = s.FirstEntry.find(l.NameBuffer);
  if (found != s.FirstEntry.end()) {
    const SymbolEntry& e = s.SymbolTable[found->second];
    if (e.Defined) {
      l.OperandValue = e.Value;
      l.OperandResolved = true;
    } else {
      l.OperandValue = found->second + 1;
      l.OperandResolved = false;
    }
    return;
  }
  // A forward use: bound to the entry appended now, whatever the table's size.
  l.OperandValue = s.SymbolTable.size() + 1;
  l.OperandResolved = false;
  AddSymbol(s, l.NameBuffer, s.LocationCounter, false);
}

void AddPendingWord(AssemblerState& s) {
  const LineScanner& l = s.Line;
  s.WordList.push_back(PendingWord{s.LocationCounter, s.LineNo, l.WordValue, l.OperandResolved, l.OperandValue});
}

}  // namespace assembler
