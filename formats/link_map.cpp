// Reading and writing the link map.
#include "formats/link_map.h"

#include <algorithm>
#include <cstddef>

namespace formats {

platform::IoResult ReadLinkMap(const std::string& name, std::vector<LinkRecord>& records) {
  platform::RecordFile file;
  platform::IoResult r = platform::OpenRecordFile(name, kLinkRecordBytes, platform::RecordAccess::ReadOnly, file);
  if (r != platform::kIoOk) return r;
  uint64_t length = 0;
  r = platform::FileLengthBytes(file, length);
  // A map longer than any assembly writes (a sparse or foreign file) is refused as a read
  // failure before anything is allocated for it.
  if (r == platform::kIoOk && length > kMostLinkMapBytes) r = platform::kIoShortRead;
  // Room for the whole file, the last short record included, which the read then reports.
  const size_t count = static_cast<size_t>((length + kLinkRecordBytes - 1) / kLinkRecordBytes);
  std::vector<uint8_t> bytes;
  size_t got = 0;
  if (r == platform::kIoOk) {
    bytes.resize(count * kLinkRecordBytes);
    r = platform::ReadRecordsUpTo(file, bytes.data(), count, got);
  }
  // A file that shrank after its length was taken delivers fewer records than it had.
  if (r == platform::kIoOk && got != count) r = platform::kIoShortRead;
  if (r != platform::kIoOk) {
    platform::CloseRecordFile(file);
    return r;
  }
  r = platform::CloseRecordFile(file);
  if (r != platform::kIoOk) return r;
  records.clear();
  records.reserve(got);
  for (size_t k = 0; k < got; ++k) records.push_back(DecodeLinkRecord(&bytes[k * kLinkRecordBytes]));
  return platform::kIoOk;
}

platform::IoResult CreateLinkMap(const std::string& name, platform::RecordFile& file) {
  return platform::CreateRecordFileReplacing(name, kLinkRecordBytes, file);
}

platform::IoResult WriteLinkRecords(platform::RecordFile& file, const std::vector<LinkRecord>& records) {
  std::vector<uint8_t> bytes(records.size() * kLinkRecordBytes);
  for (size_t k = 0; k < records.size(); ++k) {
    const auto one = EncodeLinkRecord(records[k]);
    std::copy(one.begin(), one.end(), bytes.begin() + static_cast<std::ptrdiff_t>(k * kLinkRecordBytes));
  }
  return platform::WriteRecords(file, bytes.data(), records.size());
}

}  // namespace formats
