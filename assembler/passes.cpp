// The two passes and what they put on disk: pass 1 reads the source and writes the link map,
// pass 2 writes the object image, resolving forward references and checking every address.
#include <algorithm>
#include <limits>

#include "assembler/passes.h"
#include "formats/file_names.h"
#include "formats/link_map.h"
#include "formats/object_image.h"

namespace assembler {
namespace {

using platform::IoResult;
using platform::kIoOk;

// The link map's fields are 16 bits wide; a count beyond them stays at the top.
uint16_t Field16(size_t value) {
  return static_cast<uint16_t>(std::min<size_t>(value, std::numeric_limits<uint16_t>::max()));
}

void AddError(AssemblerState& s, uint32_t lineNo, uint8_t code) {
  s.Errors.push_back(ErrorEntry{lineNo, code});
}

// After a failed operation the assembly stops; files it still holds are let go, and a link
// map or object image not yet complete never takes the place of the one on disk.
void LetGo(platform::RecordFile& file) {
  if (!file.tempPath.empty()) platform::AbandonRecordFile(file);
  else if (file.fd >= 0) platform::CloseRecordFile(file);
}
void LetGo(platform::TextReader& reader) {
  if (reader.fd >= 0) platform::CloseTextRead(reader);
}

using formats::LinkFileOf;
using formats::ObjectFileOf;
using formats::kObjectWords;

// Deletes an object image if there is one; none at all is no failure.
IoResult DeleteObjectIfPresent(const std::string& baseName) {
  platform::RecordFile probe;
  const std::string name = ObjectFileOf(baseName);
  const IoResult opened = platform::OpenRecordFile(name, formats::kObjectWordBytes, platform::RecordAccess::ReadOnly, probe);
  if (formats::Absent(opened)) return kIoOk;
  if (opened != kIoOk) return opened;
  if (const IoResult r = platform::CloseRecordFile(probe); r != kIoOk) return r;
  return platform::DeleteFile(name);
}

}  // namespace

// ---- pass 1 ----

IoResult OpenLinkFile(AssemblerState& s, const std::string& baseName) {
  return formats::CreateLinkMap(LinkFileOf(baseName), s.LinkFile);
}

IoResult WriteLinkRecord(AssemblerState& s) {
  const formats::LinkRecord r{Field16(s.LineNo), Field16(s.LineStartAddress),
                              static_cast<uint8_t>(s.Line.LineHoldsWord ? 1 : 0)};
  return formats::WriteLinkRecord(s.LinkFile, r);
}

IoResult AssembleSource(AssemblerState& s, const std::string& baseName) {
  ResetState(s);
  IoResult r = OpenLinkFile(s, baseName);
  if (r != kIoOk) return r;
  r = platform::OpenTextRead(formats::SourceFileOf(baseName), s.Source);
  if (r != kIoOk) {
    LetGo(s.LinkFile);
    return r;
  }
  std::string text;
  while (!platform::TextAtEnd(s.Source) && !s.EndSeen) {
    r = platform::ReadTextLine(s.Source, kLineKeep, text);
    if (r != kIoOk) break;
    if (s.LineNo < std::numeric_limits<uint32_t>::max()) ++s.LineNo;
    ResetLine(s, text);
    if (s.Line.LineLength > 0) ScanLine(s);
    r = WriteLinkRecord(s);
    if (r != kIoOk) break;
    if (s.Line.ErrorCode != 0) AddError(s, s.LineNo, s.Line.ErrorCode);
    if (s.Errors.size() >= kPassOneErrorRoom) s.EndSeen = true;
  }
  if (r != kIoOk) {
    LetGo(s.LinkFile);
    LetGo(s.Source);
    return r;
  }
  // The new link map takes the old one's place only once no object image is left beside it:
  // a failure from here on leaves no image at all rather than one of another link map.
  r = DeleteObjectIfPresent(baseName);
  if (r != kIoOk) {
    LetGo(s.LinkFile);
    LetGo(s.Source);
    return r;
  }
  r = platform::CloseRecordFile(s.LinkFile);
  if (r != kIoOk) {
    LetGo(s.Source);
    return r;
  }
  if (!s.EndSeen && platform::TextAtEnd(s.Source)) AddError(s, s.LineNo, kErrMissingEnd);
  return platform::CloseTextRead(s.Source);
}

// ---- pass 2 ----

IoResult CreateObjectFile(AssemblerState& s, const std::string& baseName) {
  return formats::CreateObjectImage(ObjectFileOf(baseName), s.ObjectFile);
}

IoResult AddFixupError(AssemblerState& s, uint8_t code, size_t wordIndex, const std::string& baseName) {
  // Every word of an error-free pass 1 came from one line whose record holds a word, in
  // order, so word n is named by the n-th such record (its address as well, while the
  // 16-bit field can tell the addresses apart).
  platform::RecordFile link;
  IoResult r = platform::OpenRecordFile(LinkFileOf(baseName), formats::kLinkRecordBytes, platform::RecordAccess::ReadOnly, link);
  if (r != kIoOk) return r;
  constexpr size_t kBlock = 1024;
  std::vector<uint8_t> block(kBlock * formats::kLinkRecordBytes);
  size_t wordsSeen = 0;
  size_t recordsRead = 0;
  bool found = false;
  uint32_t lineNo = 0;
  while (!found) {
    size_t got = 0;
    r = platform::ReadRecordsUpTo(link, block.data(), kBlock, got);
    if (r != kIoOk) break;
    for (size_t i = 0; i < got && !found; ++i) {
      const formats::LinkRecord rec = formats::DecodeLinkRecord(block.data() + i * formats::kLinkRecordBytes);
      ++recordsRead;
      if (rec.HoldsWord != 1) continue;
      if (wordsSeen++ == wordIndex) {
        found = true;
        // The record's place is its line number, also past the reach of its 16-bit field.
        lineNo = static_cast<uint32_t>(std::min<size_t>(recordsRead, std::numeric_limits<uint32_t>::max()));
      }
    }
    if (got < kBlock) break;  // the end of the file
  }
  if (r != kIoOk) {
    LetGo(link);
    return r;
  }
  r = platform::CloseRecordFile(link);
  if (r != kIoOk) return r;
  // A link map without the word's record is not the one pass 1 wrote.
  if (!found) return platform::kIoShortRead;
  AddError(s, lineNo, code);
  return kIoOk;
}

IoResult StoreWord(AssemblerState& s, PendingWord& word, size_t wordIndex, const std::string& baseName) {
  if (word.Operand > machine::kAddressMask) return AddFixupError(s, kErrAddressTooLarge, wordIndex, baseName);
  word.Word = static_cast<uint16_t>((word.Word & machine::kOpCodeMask) | word.Operand);
  return formats::WriteObjectWord(s.ObjectFile, word.Word);
}

IoResult ResolveForward(AssemblerState& s, PendingWord& word, size_t wordIndex, const std::string& baseName) {
  const size_t ordinal = word.Operand;
  if (ordinal == 0 || ordinal > s.SymbolTable.size() || !s.SymbolTable[ordinal - 1].Defined) {
    return AddFixupError(s, kErrUndefinedLabel, wordIndex, baseName);
  }
  word.Operand = s.SymbolTable[ordinal - 1].Value;
  return StoreWord(s, word, wordIndex, baseName);
}

IoResult WriteObjectImage(AssemblerState& s, const std::string& baseName) {
  IoResult r = CreateObjectFile(s, baseName);
  if (r != kIoOk) {
    LetGo(s.ObjectFile);
    return r;
  }
  for (size_t i = 0; i < s.WordList.size() && r == kIoOk; ++i) {
    PendingWord& word = s.WordList[i];
    // A word beyond the memory is never written: the program has outgrown it.
    if (word.Address >= kObjectWords) {
      r = AddFixupError(s, kErrAddressTooLarge, i, baseName);
      continue;
    }
    r = platform::SeekRecord(s.ObjectFile, word.Address);
    if (r != kIoOk) break;
    if (word.Resolved) {
      r = StoreWord(s, word, i, baseName);
    } else if (word.Operand == 0) {
      r = formats::WriteObjectWord(s.ObjectFile, word.Word);  // DATA keeps all 12 bits of its value
    } else {
      r = ResolveForward(s, word, i, baseName);
    }
  }
  if (r != kIoOk) {
    LetGo(s.ObjectFile);
    return r;
  }
  return platform::CloseRecordFile(s.ObjectFile);
}

// ---- the whole assembly ----

IoResult AssembleProgram(AssemblerState& s, const std::string& baseName) {
  IoResult r = AssembleSource(s, baseName);
  if (r != kIoOk) return r;
  if (!s.Errors.empty()) {
    r = platform::DeleteFile(LinkFileOf(baseName));
    if (r != kIoOk) return r;
  } else {
    r = WriteObjectImage(s, baseName);
    if (r != kIoOk) return r;
  }
  if (!s.Errors.empty()) return DeleteObjectIfPresent(baseName);
  return kIoOk;
}

}  // namespace assembler
