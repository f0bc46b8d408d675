// Writing an assembly's link map and object image, and deleting what its errors leave void.
#include "formats/assembly_files.h"

#include "formats/file_names.h"
#include "formats/link_map.h"

namespace formats {
namespace {

using platform::IoResult;
using platform::kIoOk;

// A replacement that a failure stops is let go: it never takes the place of the file on disk.
void LetGo(platform::RecordFile& file) {
  if (!file.tempPath.empty()) platform::AbandonRecordFile(file);
  else if (file.fd >= 0) platform::CloseRecordFile(file);
}

// Deletes an object image if there is one; none at all is no failure.
IoResult DeleteObjectIfPresent(const std::string& baseName) {
  platform::RecordFile probe;
  const std::string name = ObjectFileOf(baseName);
  const IoResult opened = platform::OpenRecordFile(name, kObjectWordBytes, platform::RecordAccess::ReadOnly, probe);
  if (Absent(opened)) return kIoOk;
  if (opened != kIoOk) return opened;
  if (const IoResult r = platform::CloseRecordFile(probe); r != kIoOk) return r;
  return platform::DeleteFile(name);
}

IoResult WriteLinkMapBeforeImageGoes(const std::string& baseName, const std::vector<LinkRecord>& linkMap) {
  platform::RecordFile link;
  IoResult r = CreateLinkMap(LinkFileOf(baseName), link);
  if (r != kIoOk) return r;
  if (!linkMap.empty()) r = WriteLinkRecords(link, linkMap);
  // The new link map takes the old one's place only once no object image is left beside it:
  // a failure from here on leaves no image at all rather than one of another link map.
  if (r == kIoOk) r = DeleteObjectIfPresent(baseName);
  if (r != kIoOk) {
    LetGo(link);
    return r;
  }
  return platform::CloseRecordFile(link);
}

}  // namespace

IoResult WriteAssemblyFiles(const std::string& baseName, const std::vector<LinkRecord>& linkMap, bool passOneErrors,
                            const ObjectWords* image) {
  IoResult r = WriteLinkMapBeforeImageGoes(baseName, linkMap);
  if (r != kIoOk) return r;
  if (passOneErrors) {
    r = platform::DeleteFile(LinkFileOf(baseName));
    if (r != kIoOk) return r;
  }
  if (image != nullptr) return WriteObjectImage(ObjectFileOf(baseName), *image);
  return DeleteObjectIfPresent(baseName);
}

}  // namespace formats
