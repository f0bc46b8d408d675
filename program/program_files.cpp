// Program files: existence checks and the loaders of object image, link map and listing.
// Every failure of a loader ends the program through FatalIoError; the object image also has a
// reader that answers with the result code.
#include "program/program_files.h"

#include <array>

#include "machine/machine.h"
#include "platform/files.h"
#include "program/fatal_io.h"
#include "program/program_name.h"

namespace program {
namespace {

ProgramFilesState gFiles;

void Release() { ResetProgramFiles(); }

uint16_t LittleEndian16(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

}  // namespace

ProgramFilesState& ProgramFiles() { return gFiles; }

void ResetProgramFiles() {
  // Swapped out, so that the storage itself goes back.
  std::vector<LinkRecord>().swap(gFiles.LinkMap);
  std::vector<std::string>().swap(gFiles.SourceListing);
}

void CheckSourceExists() {
  Flags().SourceExists = false;
  CutProgramName();
  Flags().SourceExists = ProbeTextFile(SourceFileName());
}

void CheckAssembled() {
  Flags().IsAssembled = false;
  if (!ProbeRecordFile(ObjectFileName(), kObjectWordBytes)) return;
  Flags().IsAssembled = ProbeRecordFile(LinkFileName(), kLinkRecordBytes);
}

platform::IoResult ReadObjectImage(const std::string& name,
                                   std::array<machine::Word12, machine::kMemoryWords>& memory) {
  platform::RecordFile file;
  // Read-only, so that a program in a read-only folder loads.
  const platform::IoResult opened =
      platform::OpenRecordFile(name, kObjectWordBytes, platform::RecordAccess::ReadOnly, file);
  if (opened != platform::kIoOk) return opened;
  std::array<uint8_t, machine::kMemoryWords * kObjectWordBytes> bytes{};
  const platform::IoResult read = platform::ReadRecords(file, bytes.data(), machine::kMemoryWords);
  if (read != platform::kIoOk) {
    platform::CloseRecordFile(file);
    return read;
  }
  const platform::IoResult closed = platform::CloseRecordFile(file);
  if (closed != platform::kIoOk) return closed;
  for (size_t a = 0; a < machine::kMemoryWords; ++a) {
    memory[a] = LittleEndian16(&bytes[a * kObjectWordBytes]);
  }
  return platform::kIoOk;
}

void LoadObjectImage() {
  machine::MachineState& m = machine::Machine();
  CheckIo(ReadObjectImage(ObjectFileName(), m.Memory));
  m.CP = 0;
}

void LoadLinkMap() {
  RegisterRelease(Release);
  platform::RecordFile file;
  CheckIo(platform::OpenRecordFile(LinkFileName(), kLinkRecordBytes,
                                   platform::RecordAccess::ReadOnly, file));
  uint64_t length = 0;
  CheckIo(platform::FileLengthBytes(file, length));
  // Room for the whole file, the last short record included, which the read then reports.
  const size_t records = static_cast<size_t>((length + kLinkRecordBytes - 1) / kLinkRecordBytes);
  std::vector<uint8_t> bytes(records * kLinkRecordBytes);
  size_t got = 0;
  CheckIo(platform::ReadRecordsUpTo(file, bytes.data(), records, got));
  // A file that shrank after its length was taken delivers fewer records than it had.
  if (got != records) CheckIo(platform::kIoShortRead);
  gFiles.LinkMap.clear();
  gFiles.LinkMap.reserve(got);
  for (size_t k = 0; k < got; ++k) {
    const uint8_t* r = &bytes[k * kLinkRecordBytes];
    gFiles.LinkMap.push_back({LittleEndian16(r), LittleEndian16(r + 2), r[4]});
  }
  CheckIo(platform::CloseRecordFile(file));
}

void LoadSourceListing() {
  RegisterRelease(Release);
  platform::TextReader reader;
  CheckIo(platform::OpenTextRead(SourceFileName(), reader));
  gFiles.SourceListing.clear();
  std::string line;
  // The first line is read without asking for the end first: an empty file is one empty line.
  do {
    CheckIo(platform::ReadTextLine(reader, kListingLineLength, line));
    gFiles.SourceListing.push_back(line);
  } while (!platform::TextAtEnd(reader));
  CheckIo(platform::CloseTextRead(reader));
}

}  // namespace program
