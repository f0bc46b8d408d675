// The assembler's inner workings: the line scanner, the symbol table, the word list and the
// two passes, on one state record that tests can build for themselves.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "assembler/assembler.h"
#include "formats/link_record.h"
#include "machine/instruction_set.h"
#include "machine/machine.h"

namespace assembler {

// ---- the language ----

// Names in the operation field: the eight operations (their index is their operation code)
// followed by the four directives.
constexpr size_t kOperationCount = machine::kOperations.size();
constexpr uint8_t kDirectiveData = kOperationCount + 0;
constexpr uint8_t kDirectiveRes = kOperationCount + 1;
constexpr uint8_t kDirectiveEqu = kOperationCount + 2;
constexpr uint8_t kDirectiveEnd = kOperationCount + 3;
constexpr size_t kMnemonicCount = kOperationCount + 4;
constexpr size_t kMnemonicMaxLength = 4;

constexpr std::array<std::string_view, kMnemonicCount> MakeMnemonicTable() {
  std::array<std::string_view, kMnemonicCount> table{};
  for (size_t i = 0; i < kOperationCount; ++i) table[i] = machine::kOperations[i].mnemonic;
  table[kDirectiveData] = "DATA";
  table[kDirectiveRes] = "RES";
  table[kDirectiveEqu] = "EQU";
  table[kDirectiveEnd] = "END";
  return table;
}
constexpr std::array<std::string_view, kMnemonicCount> MnemonicTable = MakeMnemonicTable();

constexpr size_t kNameLength = 8;          // labels and symbols
constexpr uint16_t kNumberLimit = 65535;   // numbers saturate here
constexpr uint16_t kDataLimit = machine::kWordMask;  // largest DATA value
constexpr size_t kPassOneErrorRoom = 100;  // pass 1 stops reading at this many errors

// Error codes.
enum ErrorCodes : uint8_t {
  kErrLineStart = 1,
  kErrInstructionExpected = 2,
  kErrBadOpcode = 3,
  kErrBadAddressField = 4,
  kErrBadNumber = 5,
  kErrStrayCharacter = 6,
  kErrNameTooLong = 7,
  kErrDataTooLarge = 8,
  kErrDataNumberExpected = 9,
  kErrEquLabelExpected = 10,
  kErrMissingEnd = 11,
  kErrMissingSeparator = 12,
  kErrMissingAddress = 13,
  kErrUndefinedLabel = 14,
  kErrAddressTooLarge = 15,
  // 16, a label defined twice, is kErrDuplicateLabel (assembler/diagnostics.h).
};

// ---- state ----

// One source line as the scanner sees it. Positions are 1-based: character 1 is column 1.
struct LineScanner {
  std::string LineText;  // up to kLineKeep characters
  size_t LineLength = 0;
  size_t ScanPos = 1;
  bool AtLineEnd = false;
  uint8_t ErrorCode = 0;
  bool HasLabel = false;
  uint8_t OpcodeIndex = 0;
  std::string NameBuffer = std::string(kNameLength, ' ');  // blank-padded
  size_t OperandValue = 0;  // a number, an address, or a symbol's ordinal
  uint16_t WordValue = 0;
  bool OperandResolved = false;
  bool LineHoldsWord = false;
  uint32_t FirstDefinition = 0;  // for error 16: the line that defined the label first
};

struct SymbolEntry {
  std::string Name;  // kNameLength characters, blank-padded
  size_t Value = 0;  // the label's address or the EQU value
  bool Defined = false;
  uint32_t DefinedOn = 0;  // the line of the definition, while Defined
};

struct PendingWord {
  size_t Address = 0;
  uint32_t LineNo = 0;  // the line that placed it, for the errors of pass 2
  uint16_t Word = 0;  // operation code bits, or the DATA value
  bool Resolved = false;
  // Resolved: the address for bits 0..8. Otherwise the ordinal (from 1) of the symbol that
  // gives it, or 0 for a word without an address part.
  size_t Operand = 0;
};

struct AssemblerState {
  LineScanner Line;
  // Entries in order of first appearance; the ordinal of an entry is its index + 1.
  std::vector<SymbolEntry> SymbolTable;
  // The first entry of each name: every search finds the first (EQU may append a second).
  std::unordered_map<std::string, size_t> FirstEntry;
  std::vector<PendingWord> WordList;
  std::vector<ErrorEntry> Errors;
  size_t LocationCounter = 0;  // never wraps, however much RES reserves
  uint32_t LineNo = 0;
  size_t LineStartAddress = 0;
  bool EndSeen = false;
  std::vector<formats::LinkRecord> LinkMap;
};

// Gives up everything a state holds.
void ResetState(AssemblerState& s);

// ---- the scanner ----

// Prepares the line state for the next line of text (its first kLineKeep characters).
void ResetLine(AssemblerState& s, std::string_view text);
// Classifies the line in s.Line, leaving its error code and, through the operations,
// its label, word and counter effects.
void ScanLine(AssemblerState& s);
void SkipBlanks(LineScanner& l);
void ReadName(LineScanner& l);
void ReadMnemonic(LineScanner& l);
enum class NumberMode { Plain, Data };
void ReadNumber(LineScanner& l, NumberMode mode);
void ReadAddressField(AssemblerState& s);
void CheckTrailer(LineScanner& l);
void ProcessOperation(AssemblerState& s);

// ---- the symbol table and the word list ----
void AddSymbol(AssemblerState& s, const std::string& name, size_t value, bool defined);
// Gives the line's label the location counter; false, leaving the first value, when the
// label was defined already (s.Line.FirstDefinition then names that line).
bool DefineLabel(AssemblerState& s);
void ReferenceSymbol(AssemblerState& s);
void AddPendingWord(AssemblerState& s);

// ---- the passes ----

// Pass 1 over `lines`: the symbol table, the word list, one link record a line read and the
// errors of the source in s.Errors.
void AssembleSource(AssemblerState& s, const std::vector<std::string>& lines);
// Pass 2, after an error-free pass 1: places every word of the word list in `image`,
// resolving forward references; adds errors 14 and 15 on the lines of the words they stop.
void PlaceWords(AssemblerState& s, std::array<machine::Word12, machine::kMemoryWords>& image);

}  // namespace assembler
