// Reading and writing the memory image.
#include "formats/object_image.h"

namespace formats {

// Both directions pass the whole memory through one local byte buffer, so the file sees a single
// transfer of kObjectWords records and the byte order stays with DecodeObjectWord and
// EncodeObjectWord. Each returns at its first failing file operation.
platform::IoResult ReadObjectImage(const std::string& name,
                                   std::array<machine::Word12, machine::kMemoryWords>& memory) {
  platform::RecordFile file;
  const platform::IoResult opened =
      platform::OpenRecordFile(name, kObjectWordBytes, platform::RecordAccess::ReadOnly, file);
  if (opened != platform::kIoOk) return opened;
  std::array<uint8_t, kObjectWords * kObjectWordBytes> bytes{};
  const platform::IoResult read = platform::ReadRecords(file, bytes.data(), kObjectWords);
  if (read != platform::kIoOk) {
    // This close's own result is dropped, so the caller gets the read's failure.
    platform::CloseRecordFile(file);
    return read;
  }
  const platform::IoResult closed = platform::CloseRecordFile(file);
  if (closed != platform::kIoOk) return closed;
  // Decoding waits for a good close, since `memory` must not change on failure. Word 3 comes from
  // bytes 6 and 7: 0x34, 0x02 give 0x0234.
  for (size_t a = 0; a < kObjectWords; ++a) memory[a] = DecodeObjectWord(&bytes[a * kObjectWordBytes]);
  return platform::kIoOk;
}

platform::IoResult WriteObjectImage(const std::string& name,
                                    const std::array<machine::Word12, machine::kMemoryWords>& memory) {
  platform::RecordFile file;
  platform::IoResult r = platform::CreateRecordFileReplacing(name, kObjectWordBytes, file);
  if (r != platform::kIoOk) return r;
  std::array<uint8_t, kObjectWords * kObjectWordBytes> bytes{};
  for (size_t a = 0; a < kObjectWords; ++a) {
    const auto word = EncodeObjectWord(memory[a]);
    bytes[a * kObjectWordBytes] = word[0];
    bytes[a * kObjectWordBytes + 1] = word[1];
  }
  r = platform::WriteRecords(file, bytes.data(), kObjectWords);
  if (r != platform::kIoOk) {
    // Closing here instead would put the incomplete image in place of `name`.
    platform::AbandonRecordFile(file);
    return r;
  }
  // The replacement happens in this close, so its result decides success.
  return platform::CloseRecordFile(file);
}

}  // namespace formats
