// Fatal I/O errors: message by code, the box, the wait and the end; probes and releases.
#include "program/fatal_io.h"

#include <vector>

#include "formats/file_names.h"
#include "platform/model/console.h"
#include "platform/system/process.h"
#include "toolkit/toolkit.h"

namespace program {
namespace {

// Each text is padded with spaces to 51 characters, so the box has one width for every message;
// count characters, not bytes, since an accented letter takes two in UTF-8.
constexpr std::string_view kTooManyFiles = "*** ERROR FATAL *** : Demasiados ficheros abiertos.";
constexpr std::string_view kAccessDenied = "*** ERROR FATAL *** : Acceso a fichero denegado.   ";
constexpr std::string_view kInvalidAccess = "*** ERROR FATAL *** : Código de acceso inválido.   ";
constexpr std::string_view kDiskFull = "*** ERROR FATAL *** : Disco lleno.                 ";
constexpr std::string_view kDeviceError = "*** ERROR FATAL *** en acceso a periférico.        ";

struct Release {
  ReleaseFunction release;
  void* owner;
};
// Never destroyed: an owner that ends after the statics (a record held in a static of its
// own) still takes its release back.
std::vector<Release>& Releases() {
  static std::vector<Release>* const releases = new std::vector<Release>;
  return *releases;
}

}  // namespace

std::string_view FatalIoMessage(platform::IoResult code) {
  switch (code) {
    case platform::kIoTooManyOpenFiles: return kTooManyFiles;
    case platform::kIoAccessDenied: return kAccessDenied;
    case platform::kIoInvalidAccess: return kInvalidAccess;
    case platform::kIoDiskFull: return kDiskFull;
    // Every other code lands here, a printer failure included.
    default: return kDeviceError;
  }
}

void FatalIoError(platform::IoResult code) {
  toolkit::ClearMessageLines();
  toolkit::SetMessageLine(1, FatalIoMessage(code));
  toolkit::ShowMessageBox(15, 12, 1);
  // Only waits; the key stays queued for the read below, where a special key arrives as 0 and then
  // a second byte that must be taken too.
  platform::WaitForKey();
  // The key that ends the wait is the program's, not the shell's.
  if (platform::ReadKey() == 0 && platform::KeyPressed()) platform::ReadKey();
  platform::ClearScreen();
  ReleaseAllDynamicMemory();
  platform::EndProgram(1);
}

void CheckIo(platform::IoResult result) {
  if (result != platform::kIoOk) FatalIoError(result);
}

bool ProbeTextFile(const std::string& name) {
  platform::TextReader reader;
  const platform::IoResult r = platform::OpenTextRead(name, reader);
  if (formats::Absent(r)) return false;
  // Does not return on failure, so the close below always has an open reader.
  CheckIo(r);
  CheckIo(platform::CloseTextRead(reader));
  return true;
}

bool ProbeRecordFile(const std::string& name, size_t recordSize) {
  platform::RecordFile file;
  // Read-only, so that a program in a read-only folder can still be simulated.
  const platform::IoResult r =
      platform::OpenRecordFile(name, recordSize, platform::RecordAccess::ReadOnly, file);
  if (formats::Absent(r)) return false;
  CheckIo(r);
  CheckIo(platform::CloseRecordFile(file));
  return true;
}

void RegisterRelease(ReleaseFunction release, void* owner) {
  for (const Release& r : Releases()) {
    if (r.release == release && r.owner == owner) return;
  }
  Releases().push_back({release, owner});
}

void UnregisterRelease(void* owner) {
  std::erase_if(Releases(), [owner](const Release& r) { return r.owner == owner; });
}

void ReleaseAllDynamicMemory() {
  for (const Release& r : Releases()) r.release(r.owner);
}

}  // namespace program
