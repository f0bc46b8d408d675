// Program files: existence checks and the loaders of object image, link map and listing.
// Every failure comes back as its I/O result for the caller's checked operation.
#include "program/program_files.h"

#include "formats/link_map.h"
#include "formats/object_image.h"
#include "formats/source_text.h"
#include "machine/machine.h"
#include "platform/files.h"
#include "formats/file_names.h"
#include "program/program_name.h"

namespace program {

void ResetProgramFiles(ProgramFilesState& files) {
  // Swapped out, so that the storage itself goes back.
  std::vector<formats::LinkRecord>().swap(files.LinkMap);
  std::vector<std::string>().swap(files.SourceListing);
  files.ImageOlderThanText = false;
}

bool ImageBelongsToText(const std::string& source, const std::string& object, const std::string& link) {
  int64_t text = 0, image = 0, map = 0;
  const bool knowText = platform::ModificationTime(source, text);
  const bool knowImage = platform::ModificationTime(object, image);
  const bool knowMap = platform::ModificationTime(link, map);
  // An assembly writes the link map and then the object image, after the save of the text.
  if (knowText && knowImage && text > image) return false;
  if (knowText && knowMap && text > map) return false;
  if (knowImage && knowMap && image < map) return false;
  return true;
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
  if (ImageBelongsToText(SourceFileName(p), object, link)) {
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
