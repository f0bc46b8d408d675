// The link map's record: what ties one source line to the address it was read at, and its
// five bytes in the .LNK file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace formats {

// LineNo and Address 16-bit little-endian, then HoldsWord.
struct LinkRecord {
  uint16_t LineNo = 0;    // 1-based source line
  uint16_t Address = 0;   // the location counter when the line was read
  uint8_t HoldsWord = 0;  // 1 if the line produced a word at Address
  bool operator==(const LinkRecord&) const = default;
};
constexpr size_t kLinkRecordBytes = 5;

inline std::array<uint8_t, kLinkRecordBytes> EncodeLinkRecord(const LinkRecord& r) {
  return {static_cast<uint8_t>(r.LineNo & 0xFF), static_cast<uint8_t>(r.LineNo >> 8),
          static_cast<uint8_t>(r.Address & 0xFF), static_cast<uint8_t>(r.Address >> 8), r.HoldsWord};
}
inline LinkRecord DecodeLinkRecord(const uint8_t* b) {
  return LinkRecord{static_cast<uint16_t>(b[0] | (b[1] << 8)), static_cast<uint16_t>(b[2] | (b[3] << 8)), b[4]};
}

}  // namespace formats
