// Pass 1 without a link map: the names of a source for callers that only need its symbols.
#include "assembler/in_memory.h"

#include <limits>

namespace assembler {

platform::IoResult ScanSourceInMemory(AssemblerState& s, const std::string& sourcePath) {
  ResetState(s);
  platform::IoResult r = platform::OpenTextRead(sourcePath, s.Source);
  if (r != platform::kIoOk) return r;
  std::string text;
  while (!platform::TextAtEnd(s.Source) && !s.EndSeen) {
    r = platform::ReadTextLine(s.Source, kLineKeep, text);
    // A failed read returns its own result; the close result is dropped so that the first failure
    // is the one reported.
    if (r != platform::kIoOk) {
      platform::CloseTextRead(s.Source);
      return r;
    }
    if (s.LineNo < std::numeric_limits<uint32_t>::max()) ++s.LineNo;
    ResetLine(s, text);
    if (s.Line.LineLength > 0) ScanLine(s);
    if (s.Line.ErrorCode != 0) s.Errors.push_back(ErrorEntry{s.LineNo, s.Line.ErrorCode});
    // A full error list stops the loop through the same flag as END, which also keeps the
    // missing-END error below from being added.
    if (s.Errors.size() >= kPassOneErrorRoom) s.EndSeen = true;
  }
  if (!s.EndSeen && platform::TextAtEnd(s.Source)) {
    s.Errors.push_back(ErrorEntry{s.LineNo, kErrMissingEnd});
  }
  return platform::CloseTextRead(s.Source);
}

std::optional<size_t> SymbolValue(const AssemblerState& s, std::string_view name) {
  if (name.empty() || name.size() > kNameLength) return std::nullopt;
  // Lookup needs the stored form, filled with blanks to kNameLength; longer names were refused
  // above, so resize never cuts one.
  std::string padded(name);
  padded.resize(kNameLength, ' ');
  const auto found = s.FirstEntry.find(padded);
  if (found == s.FirstEntry.end()) return std::nullopt;
  const SymbolEntry& e = s.SymbolTable[found->second];
  if (!e.Defined) return std::nullopt;
  // Not range-checked here: a value above the address mask is returned as it is, while pass 2
  // rejects it in StoreWord.
  return e.Value;
}

// Copies nothing, so the view lasts only as long as the entry's name; an all-blank name gives an
// empty view.
std::string_view SymbolName(const SymbolEntry& e) {
  std::string_view name = e.Name;
  const size_t last = name.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view{} : name.substr(0, last + 1);
}

}  // namespace assembler
