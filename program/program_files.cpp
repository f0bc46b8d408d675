// Program files: existence checks and the loaders of object image, link map and listing.
// Every failure of a loader ends the program through FatalIoError.
#include "program/program_files.h"

#include "formats/link_map.h"
#include "formats/object_image.h"
#include "formats/source_text.h"
#include "machine/machine.h"
#include "platform/files.h"
#include "program/fatal_io.h"
#include "program/program_name.h"

namespace program {
namespace {

ProgramFilesState gFiles;

void Release() { ResetProgramFiles(); }

}  // namespace

ProgramFilesState& ProgramFiles() { return gFiles; }

void ResetProgramFiles() {
  // Swapped out, so that the storage itself goes back.
  std::vector<formats::LinkRecord>().swap(gFiles.LinkMap);
  std::vector<std::string>().swap(gFiles.SourceListing);
  gFiles.ImageOlderThanText = false;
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

void CheckSourceExists() {
  Flags().SourceExists = false;
  CutProgramName();
  Flags().SourceExists = ProbeTextFile(SourceFileName());
}

void CheckAssembled() {
  Flags().IsAssembled = false;
  gFiles.ImageOlderThanText = false;
  if (!ProbeRecordFile(ObjectFileName(), formats::kObjectWordBytes)) return;
  if (!ProbeRecordFile(LinkFileName(), formats::kLinkRecordBytes)) return;
  if (ImageBelongsToText(SourceFileName(), ObjectFileName(), LinkFileName())) {
    Flags().IsAssembled = true;
    return;
  }
  // Where the files cannot be made again the old image is all there is: shown, with a notice.
  if (!platform::CanReplace(ObjectFileName()) || !platform::CanReplace(LinkFileName())) {
    gFiles.ImageOlderThanText = true;
    Flags().IsAssembled = true;
  }
}

void LoadObjectImage() {
  machine::MachineState& m = machine::Machine();
  CheckIo(formats::ReadObjectImage(ObjectFileName(), m.Memory));
  m.CP = 0;
}

void LoadLinkMap() {
  RegisterRelease(Release);
  CheckIo(formats::ReadLinkMap(LinkFileName(), gFiles.LinkMap));
}

void LoadSourceListing() {
  RegisterRelease(Release);
  CheckIo(formats::ReadSourceLines(SourceFileName(), kListingLineLength, gFiles.SourceListing));
}

}  // namespace program
