// Program files: existence checks and the loaders of object image, link map and listing.
// Every failure of a loader ends the program through FatalIoError.
#include "program/program_files.h"

#include "formats/link_map.h"
#include "formats/object_image.h"
#include "formats/source_text.h"
#include "machine/machine.h"
#include "platform/system/files.h"
#include "program/fatal_io.h"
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

void CheckSourceExists(Program& p) {
  p.flags.SourceExists = false;
  CutProgramName(p);
  p.flags.SourceExists = ProbeTextFile(SourceFileName(p));
}

void CheckAssembled(Program& p) {
  p.flags.IsAssembled = false;
  p.files.ImageOlderThanText = false;
  const std::string object = ObjectFileName(p), link = LinkFileName(p);
  if (!ProbeRecordFile(object, formats::kObjectWordBytes)) return;
  if (!ProbeRecordFile(link, formats::kLinkRecordBytes)) return;
  if (ImageBelongsToText(SourceFileName(p), object, link)) {
    p.flags.IsAssembled = true;
    return;
  }
  // Where the files cannot be made again the old image is all there is: shown, with a notice.
  if (!platform::CanReplace(object) || !platform::CanReplace(link)) {
    p.files.ImageOlderThanText = true;
    p.flags.IsAssembled = true;
  }
}

void LoadObjectImage(const Program& p, machine::MachineState& m) {
  CheckIo(formats::ReadObjectImage(ObjectFileName(p), m.Memory));
  m.CP = 0;
}

void LoadLinkMap(Program& p) { CheckIo(formats::ReadLinkMap(LinkFileName(p), p.files.LinkMap)); }

void LoadSourceListing(Program& p) {
  CheckIo(formats::ReadSourceLines(SourceFileName(p), kListingLineLength, p.files.SourceListing));
}

}  // namespace program
