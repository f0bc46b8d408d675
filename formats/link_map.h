// The .LNK file: the link map, one 5-byte record a source line that ties the line to the
// address it was read at.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"

namespace formats {

// LineNo and Address 16-bit little-endian, then HoldsWord.
struct LinkRecord {
  uint16_t LineNo = 0;    // 1-based source line
  uint16_t Address = 0;   // the location counter when the line was read
  uint8_t HoldsWord = 0;  // 1 if the line produced a word at Address
  bool operator==(const LinkRecord&) const = default;
};
constexpr size_t kLinkRecordBytes = 5;
// The longest link map a reader takes: four million lines, far beyond any source the editor
// or the assembler handles in a session, and small enough to read at once.
constexpr uint64_t kMostLinkMapBytes = (uint64_t{4} << 20) * kLinkRecordBytes;

inline std::array<uint8_t, kLinkRecordBytes> EncodeLinkRecord(const LinkRecord& r) {
  return {static_cast<uint8_t>(r.LineNo & 0xFF), static_cast<uint8_t>(r.LineNo >> 8),
          static_cast<uint8_t>(r.Address & 0xFF), static_cast<uint8_t>(r.Address >> 8), r.HoldsWord};
}
inline LinkRecord DecodeLinkRecord(const uint8_t* b) {
  return LinkRecord{static_cast<uint16_t>(b[0] | (b[1] << 8)), static_cast<uint16_t>(b[2] | (b[3] << 8)), b[4]};
}

// Reads the whole link map `name`, opened for reading only, into `records`; a length that is
// not a multiple of 5, or beyond kMostLinkMapBytes, is a short read. On failure `records` is
// left as it was and the file is closed.
platform::IoResult ReadLinkMap(const std::string& name, std::vector<LinkRecord>& records);

// Starts the link map that replaces `name` when `file` is closed whole.
platform::IoResult CreateLinkMap(const std::string& name, platform::RecordFile& file);
// Appends one record.
platform::IoResult WriteLinkRecord(platform::RecordFile& file, const LinkRecord& record);

}  // namespace formats
