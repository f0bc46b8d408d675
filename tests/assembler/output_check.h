// What every assembly must leave behind, whatever its source: the error list, and the link
// map and object image on disk, checked against their formats. Shared by the fuzz target
// and the test that replays its corpus.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "assembler/assembler.h"
#include "platform/system/files.h"

namespace assembler_check {

struct LinkEntry {
  uint16_t LineNo;
  uint16_t Address;
  uint8_t HoldsWord;
  bool operator==(const LinkEntry&) const = default;
};

inline std::optional<std::string> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline uint16_t Le16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}

inline std::vector<LinkEntry> LinkEntries(const std::string& bytes) {
  std::vector<LinkEntry> out;
  for (size_t at = 0; at + 5 <= bytes.size(); at += 5) {
    out.push_back({Le16(bytes, at), Le16(bytes, at + 2), static_cast<uint8_t>(bytes[at + 4])});
  }
  return out;
}

inline std::vector<uint16_t> ObjectWords(const std::string& bytes) {
  std::vector<uint16_t> out;
  for (size_t at = 0; at + 2 <= bytes.size(); at += 2) out.push_back(Le16(bytes, at));
  return out;
}

// The link map's own rules: whole records, record k for line k, addresses that never go
// back, a word at most once per address. The address field stops at 65535: the words past
// it (each an error of pass 2, as past the memory) all have that address.
inline std::string CheckLinkMap(const std::string& bytes, bool errorFree) {
  if (bytes.size() % 5 != 0) return "link map of " + std::to_string(bytes.size()) + " bytes";
  const std::vector<LinkEntry> records = LinkEntries(bytes);
  long lastWord = -1;
  for (size_t k = 0; k < records.size(); ++k) {
    const LinkEntry& r = records[k];
    const size_t expectedLine = std::min<size_t>(k + 1, 65535);
    if (r.LineNo != expectedLine) return "record " + std::to_string(k + 1) + " has line " + std::to_string(r.LineNo);
    if (r.HoldsWord > 1) return "record " + std::to_string(k + 1) + " has HoldsWord " + std::to_string(r.HoldsWord);
    if (!errorFree) continue;
    if (k > 0 && r.Address < records[k - 1].Address) return "address goes back at record " + std::to_string(k + 1);
    if (r.HoldsWord == 1) {
      if (r.Address < 0xFFFF && static_cast<long>(r.Address) <= lastWord) {
        return "two words at address " + std::to_string(r.Address);
      }
      lastWord = r.Address;
    }
  }
  return "";
}

// Returns an empty text when the assembly of base.TRK left what it must, else the first fault.
inline std::string CheckAssemblyOutput(const std::string& baseName, platform::IoResult result,
                                       const std::vector<assembler::ErrorEntry>& errors) {
  if (result != platform::kIoOk) return "file operation failed with " + std::to_string(result);
  const std::optional<std::string> link = FileBytes(baseName + ".LNK");
  const std::optional<std::string> object = FileBytes(baseName + ".OBJ");

  bool passTwoOnly = !errors.empty();
  for (const assembler::ErrorEntry& e : errors) {
    if (e.Code < 1 || e.Code > 16) return "error code " + std::to_string(e.Code);
    if (assembler::ErrorMessage(e.Code).empty()) return "no message for code " + std::to_string(e.Code);
    if (e.Code != 14 && e.Code != 15) passTwoOnly = false;
  }

  if (errors.empty()) {
    if (!link) return "no link map after a clean assembly";
    if (!object) return "no object image after a clean assembly";
    if (const std::string fault = CheckLinkMap(*link, true); !fault.empty()) return fault;
    if (object->size() != 1024) return "object image of " + std::to_string(object->size()) + " bytes";
    const std::vector<uint16_t> words = ObjectWords(*object);
    std::vector<bool> filled(512, false);
    for (const LinkEntry& r : LinkEntries(*link)) {
      if (r.HoldsWord != 1) continue;
      if (r.Address >= 512) return "word at address " + std::to_string(r.Address) + " without an error";
      filled[r.Address] = true;
    }
    for (size_t a = 0; a < words.size(); ++a) {
      if (words[a] > 07777) return "word " + std::to_string(words[a]) + " at address " + std::to_string(a);
      if (!filled[a] && words[a] != 0) return "a word at address " + std::to_string(a) + " that no line holds";
    }
    return "";
  }

  if (object) return "an object image is left after errors";
  if (passTwoOnly) {
    if (!link) return "no link map after errors of pass 2 only";
    if (const std::string fault = CheckLinkMap(*link, true); !fault.empty()) return fault;
    const std::vector<LinkEntry> records = LinkEntries(*link);
    uint32_t last = 0;
    for (const assembler::ErrorEntry& e : errors) {
      if (e.LineNo <= last) return "pass 2 errors out of line order";
      last = e.LineNo;
      if (e.LineNo == 0 || e.LineNo > records.size() || records[e.LineNo - 1].HoldsWord != 1) {
        return "pass 2 error on line " + std::to_string(e.LineNo) + ", which holds no word";
      }
    }
    return "";
  }

  // Errors of pass 1: at most 100, at most one per line in line order, a missing END last.
  if (link) return "a link map is left after errors of pass 1";
  if (errors.size() > 100) return std::to_string(errors.size()) + " errors in pass 1";
  for (size_t i = 0; i < errors.size(); ++i) {
    const assembler::ErrorEntry& e = errors[i];
    if (e.Code == 14 || e.Code == 15) return "a pass 2 error among those of pass 1";
    if (e.Code == 11) {
      if (i + 1 != errors.size()) return "missing END reported before other errors";
      if (i > 0 && e.LineNo < errors[i - 1].LineNo) return "missing END before the last line";
      continue;
    }
    if (e.LineNo == 0) return "an error on line 0";
    if (i > 0 && e.LineNo <= errors[i - 1].LineNo) return "pass 1 errors out of line order";
  }
  return "";
}

}  // namespace assembler_check
