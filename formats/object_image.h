// The .OBJ file: the memory image, one 16-bit little-endian record a word for all 512 words.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "machine/machine.h"
#include "platform/system/files.h"

namespace formats {

constexpr size_t kObjectWordBytes = 2;
constexpr size_t kObjectWords = machine::kMemoryWords;

inline std::array<uint8_t, kObjectWordBytes> EncodeObjectWord(uint16_t word) {
  return {static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8)};
}
inline uint16_t DecodeObjectWord(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

// Reads the first 512 words of the image `name`, opened for reading only (so that a program in
// a read-only folder loads), into `memory`; fewer than 512 is a short read. On any failure
// `memory` is left as it was, the file is closed and the code of the first failure is the answer.
platform::IoResult ReadObjectImage(const std::string& name,
                                   std::array<machine::Word12, machine::kMemoryWords>& memory);

// Writes `memory` as the image `name` by replacement: the old file stays whole until the new
// one is complete, and a failure leaves no partial file.
platform::IoResult WriteObjectImage(const std::string& name,
                                    const std::array<machine::Word12, machine::kMemoryWords>& memory);

}  // namespace formats
