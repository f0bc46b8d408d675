// Reading and writing the memory image.
#include "formats/object_image.h"

namespace formats {

// Reading gathers the whole image in a local buffer and decodes it last, while writing lays down a
// zero-filled image whose words are then overwritten one record at a time.
platform::IoResult ReadObjectImage(const std::string& name,
                                   std::array<machine::Word12, machine::kMemoryWords>& memory) {
  platform::RecordFile file;
  const platform::IoResult opened =
      platform::OpenRecordFile(name, kObjectWordBytes, platform::RecordAccess::ReadOnly, file);
  if (opened != platform::kIoOk) return opened;
  std::array<uint8_t, kObjectWords * kObjectWordBytes> bytes{};
  const platform::IoResult read = platform::ReadRecords(file, bytes.data(), kObjectWords);
  if (read != platform::kIoOk) {
    // The result of this close is dropped so that the read's own failure is what the caller gets.
    platform::CloseRecordFile(file);
    return read;
  }
  const platform::IoResult closed = platform::CloseRecordFile(file);
  if (closed != platform::kIoOk) return closed;
  // Runs only after read and close both succeeded, so `memory` is never half replaced; bytes 34 02
  // (hex) become 0x0234.
  for (size_t a = 0; a < kObjectWords; ++a) memory[a] = DecodeObjectWord(&bytes[a * kObjectWordBytes]);
  return platform::kIoOk;
}

platform::IoResult CreateObjectImage(const std::string& name, platform::RecordFile& file) {
  const platform::IoResult r = platform::CreateRecordFileReplacing(name, kObjectWordBytes, file);
  if (r != platform::kIoOk) return r;
  static const std::array<uint8_t, kObjectWords * kObjectWordBytes> zeros{};
  // Leaves the file past record 511, so seek before placing a word.
  return platform::WriteRecords(file, zeros.data(), kObjectWords);
}

platform::IoResult WriteObjectWord(platform::RecordFile& file, uint16_t word) {
  const auto bytes = EncodeObjectWord(word);
  return platform::WriteRecords(file, bytes.data(), 1);
}

}  // namespace formats
