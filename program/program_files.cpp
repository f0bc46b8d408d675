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
}

void CheckSourceExists() {
  Flags().SourceExists = false;
  CutProgramName();
  Flags().SourceExists = ProbeTextFile(SourceFileName());
}

void CheckAssembled() {
  Flags().IsAssembled = false;
  if (!ProbeRecordFile(ObjectFileName(), formats::kObjectWordBytes)) return;
  Flags().IsAssembled = ProbeRecordFile(LinkFileName(), formats::kLinkRecordBytes);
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
