// Program files: existence checks and the loaders of object image, link map and listing.
// Every failure comes back as its I/O result for the caller's checked operation.
#include "program/program_files.h"

#include <cerrno>
#include <vector>

#include "assembler/assembler.h"
#include "formats/file_names.h"
#include "formats/link_map.h"
#include "formats/link_record.h"
#include "formats/object_image.h"
#include "formats/source_text.h"
#include "machine/machine.h"
#include "platform/system/files.h"
#include "formats/file_names.h"
#include "program/program_name.h"

namespace program {

void ResetProgramFiles(ProgramFilesState& files) {
  // Swapped out, so that the storage itself goes back.
  std::vector<formats::LinkRecord>().swap(files.LinkMap);
  std::vector<std::string>().swap(files.SourceListing);
  files.ImageOlderThanText = false;
}

namespace {

// What ReadWholeFile's answer means for a file that should hold `expected`.
Belonging Compare(const std::string& name, const std::string& expected) {
  std::string bytes;
  // One byte beyond what is expected tells a longer file from an equal one.
  const platform::WholeReadResult read = platform::ReadWholeFile(name, expected.size() + 1, bytes);
  switch (read.outcome) {
    case platform::WholeRead::Ok: return {bytes == expected, platform::kIoOk};
    case platform::WholeRead::TooLarge:
    case platform::WholeRead::NotAFile: return {false, platform::kIoOk};
    case platform::WholeRead::Failed: break;
  }
  if (read.error == ENOENT || read.error == ENOTDIR) return {false, platform::kIoOk};
  return {false, platform::IoResultFromErrno(read.error)};
}

// The text assembled in memory, as F3 would assemble it, against the two files on disk.
Belonging SameAsItsAssembly(const std::string& source, const std::string& object, const std::string& link) {
  std::vector<std::string> lines;
  const platform::IoResult read = formats::ReadSourceLines(source, formats::kSourceLineWidth, lines);
  // No text, nothing to say against them: the image is all there is of the program.
  if (formats::Absent(read)) return {true, platform::kIoOk};
  if (read != platform::kIoOk) return {false, read};
  const assembler::Assembly a = assembler::Assemble(lines);
  // Only an assembly without errors leaves an object image.
  if (!a.Errors.empty()) return {false, platform::kIoOk};
  std::string image;
  image.reserve(formats::kObjectWords * formats::kObjectWordBytes);
  for (const machine::Word12 word : a.Image) {
    const auto bytes = formats::EncodeObjectWord(word);
    image.append(bytes.begin(), bytes.end());
  }
  const Belonging sameImage = Compare(object, image);
  if (!sameImage.belongs) return sameImage;
  std::string map;
  map.reserve(a.LinkMap.size() * formats::kLinkRecordBytes);
  for (const formats::LinkRecord& r : a.LinkMap) {
    const auto bytes = formats::EncodeLinkRecord(r);
    map.append(bytes.begin(), bytes.end());
  }
  return Compare(link, map);
}

}  // namespace

Belonging ImageBelongsToText(const std::string& source, const std::string& object, const std::string& link) {
  int64_t text = 0, image = 0, map = 0;
  const bool known = platform::ModificationTime(source, text) && platform::ModificationTime(object, image) &&
                     platform::ModificationTime(link, map);
  // An assembly writes the link map and then the object image, after the save of the text.
  if (known && text < map && text < image && map <= image) return {true, platform::kIoOk};
  return SameAsItsAssembly(source, object, link);
}

platform::IoResult ProbeTextFile(const std::string& name, bool& exists) {
  exists = false;
  platform::TextReader reader;
  const platform::IoResult r = platform::OpenTextRead(name, reader);
  if (formats::Absent(r)) return platform::kIoOk;
  if (r != platform::kIoOk) return r;
  exists = true;
  return platform::CloseTextRead(reader);
}

platform::IoResult ProbeRecordFile(const std::string& name, size_t recordSize, bool& exists) {
  exists = false;
  platform::RecordFile file;
  // Read-only, so that a program in a read-only folder can still be simulated.
  const platform::IoResult r =
      platform::OpenRecordFile(name, recordSize, platform::RecordAccess::ReadOnly, file);
  if (formats::Absent(r)) return platform::kIoOk;
  if (r != platform::kIoOk) return r;
  exists = true;
  return platform::CloseRecordFile(file);
}

platform::IoResult CheckSourceExists(Program& p) {
  p.flags.SourceExists = false;
  CutProgramName(p);
  return ProbeTextFile(SourceFileName(p), p.flags.SourceExists);
}

platform::IoResult CheckAssembled(Program& p) {
  p.flags.IsAssembled = false;
  p.files.ImageOlderThanText = false;
  const std::string object = ObjectFileName(p), link = LinkFileName(p);
  for (const auto& [name, recordSize] : {std::pair{&object, formats::kObjectWordBytes}, {&link, formats::kLinkRecordBytes}}) {
    bool exists = false;
    const platform::IoResult r = ProbeRecordFile(*name, recordSize, exists);
    if (r != platform::kIoOk || !exists) return r;
  }
  const Belonging belonging = ImageBelongsToText(SourceFileName(p), object, link);
  if (belonging.failure != platform::kIoOk) return belonging.failure;
  if (belonging.belongs) {
    p.flags.IsAssembled = true;
    return platform::kIoOk;
  }
  // Where the files cannot be made again the old image is all there is: shown, with a notice.
  if (!platform::CanReplace(object) || !platform::CanReplace(link)) {
    p.files.ImageOlderThanText = true;
    p.flags.IsAssembled = true;
  }
  return platform::kIoOk;
}

platform::IoResult LoadObjectImage(const Program& p, machine::MachineState& m) {
  const platform::IoResult r = formats::ReadObjectImage(ObjectFileName(p), m.Memory);
  m.CP = 0;
  return r;
}

platform::IoResult LoadLinkMap(Program& p) { return formats::ReadLinkMap(LinkFileName(p), p.files.LinkMap); }

platform::IoResult LoadSourceListing(Program& p) {
  return formats::ReadSourceLines(SourceFileName(p), kListingLineLength, p.files.SourceListing);
}

}  // namespace program
