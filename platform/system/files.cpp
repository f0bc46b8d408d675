// The file layer on POSIX: result codes from errno, buffered line reading, safe replacement
// of text files, record files, and the seam where a test layer fails any operation.
#include "platform/system/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/random.h>
#endif

#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

namespace platform {
namespace {

// Codes for device faults that the operating system reports without a number of its own
// in the file layer's table, after the PC's critical-error numbers.
constexpr IoResult kIoFileNotOpen = 103;
constexpr IoResult kIoDriveNotReady = 152;
constexpr IoResult kIoHardwareFailure = 162;

const FileLayer* gLayer = nullptr;

// True when the layer under the file operations makes this one fail.
bool FaultHere() { return gLayer != nullptr && gLayer->fails(); }
IoResult InjectedResult() { return gLayer->failure(); }
bool ShortWriteFault() { return gLayer->writesShort(); }

// A file's data time as the file system underneath keeps it.
int64_t ModifiedNs(const struct stat& st) {
  const bool wholeSeconds = gLayer != nullptr && gLayer->wholeSeconds != nullptr && gLayer->wholeSeconds();
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + (wholeSeconds ? 0 : st.st_mtim.tv_nsec);
}

IoResult LastError() { return IoResultFromErrno(errno); }

bool IsRegularFile(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Only a regular file is a program's file. The open never waits: a FIFO would block it
// until a writer came, and a device may do anything; both are refused like a folder.
IoResult OpenFd(const std::string& name, int flags, int& fd) {
  fd = ::open(name.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return LastError();
  if (!IsRegularFile(fd)) {
    ::close(fd);
    fd = -1;
    return kIoAccessDenied;
  }
  const int status = ::fcntl(fd, F_GETFL);
  if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return kIoOk;
}

// Writes all of `size` bytes, or reports why not (a short write is a full disk).
IoResult WriteAll(int fd, const char* data, size_t size, bool shortWriteFault) {
  if (shortWriteFault) {
    const size_t part = size / 2;
    if (part > 0 && ::write(fd, data, part) < 0) return LastError();
    return kIoDiskFull;
  }
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    if (n == 0) return kIoDiskFull;
    done += static_cast<size_t>(n);
  }
  return kIoOk;
}

// Reads up to `size` bytes; `got` tells how many came before the end of the file.
IoResult ReadAll(int fd, char* data, size_t size, size_t& got) {
  got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, data + got, size - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return kIoOk;
}

void Refill(TextReader& r) {
  if (r.physicalEnd || r.pending != kIoOk || r.pos < r.end) return;
  if (r.buffer.empty()) r.buffer.resize(64 * 1024);
  ssize_t n;
  do {
    n = ::read(r.fd, r.buffer.data(), r.buffer.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    r.pending = LastError();
    return;
  }
  r.pos = 0;
  r.end = static_cast<size_t>(n);
  if (n == 0) r.physicalEnd = true;
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The file a name stands for: a symbolic link is followed, so replacing the text
// replaces the file it points to, not the link.
std::string ResolveTarget(const std::string& name) {
  struct stat st {};
  if (lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char buf[PATH_MAX];
    if (realpath(name.c_str(), buf) != nullptr) return buf;
  }
  return name;
}


// ---- temporary files of a replacement ----
// Where the file system allows it the replacement is written into an unnamed file (O_TMPFILE),
// which a kill or a power cut takes away with the process; it gets a hidden name only for the
// moment between its link and the rename over the target. Elsewhere it is a named file
// `.tarkino-XXXXXX`; the writer holds an exclusive flock on it, so that a later save into the
// folder can tell a stale one (its writer gone) from one still being written, and remove it.

constexpr std::string_view kTempPrefix = ".tarkino-";
constexpr size_t kTempRandomChars = 6;  // the XXXXXX of mkostemp
constexpr std::string_view kTempChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool IsTemporaryName(std::string_view name) {
  if (name.size() != kTempPrefix.size() + kTempRandomChars || name.substr(0, kTempPrefix.size()) != kTempPrefix) {
    return false;
  }
  for (const char c : name.substr(kTempPrefix.size())) {
    if (kTempChars.find(c) == std::string_view::npos) return false;
  }
  return true;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The hidden names of replacements that have not taken their place yet, kept where a signal
// handler can remove them without allocating: a slot's path is written before it is marked used.
struct InFlightName {
  char path[PATH_MAX] = {};
  volatile sig_atomic_t used = 0;
};
constexpr size_t kMostInFlight = 8;  // replacements open at once (F3 holds two)
InFlightName gInFlight[kMostInFlight];

void NoteInFlight(const std::string& name) {
  if (name.size() >= PATH_MAX) return;  // the stale-file sweep of a later save is left for it
  for (InFlightName& slot : gInFlight) {
    if (slot.used) continue;
    std::memcpy(slot.path, name.c_str(), name.size() + 1);
    slot.used = 1;
    return;
  }
}

void ForgetInFlight(const std::string& name) {
  for (InFlightName& slot : gInFlight) {
    if (slot.used && name == slot.path) slot.used = 0;
  }
}

// Whether `name` is the file open on `fd` (a temporary name still ours).
bool NamesFile(const std::string& name, int fd) {
  struct stat open {}, named {};
  return ::fstat(fd, &open) == 0 && ::lstat(name.c_str(), &named) == 0 && SameFile(open, named);
}

#if defined(__linux__)
constexpr bool kUnnamedFiles = true;

// Removes what earlier saves into `dir` left when they were killed: only names of our exact
// pattern, only regular files of this user, only when no process holds the writer's lock on
// them. Best effort and no operation of the save: whatever it cannot remove stays.
void RemoveStaleTemporaries(const std::string& dir) {
  DIR* folder = ::opendir(dir.c_str());
  if (folder == nullptr) return;
  const int dfd = ::dirfd(folder);
  while (const dirent* entry = ::readdir(folder)) {
    if (!IsTemporaryName(entry->d_name)) continue;
    struct stat named {};
    if (::fstatat(dfd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
        named.st_uid != ::geteuid()) {
      continue;
    }
    const int fd = ::openat(dfd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held {};
    // The lock is taken on the open file, then the name is checked to be that file still.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && SameFile(held, named) &&
        ::fstatat(dfd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(held, named)) {
      ::unlinkat(dfd, entry->d_name, 0);
    }
    ::close(fd);
  }
  ::closedir(folder);
}

// A hidden name in `dir` of the temporary pattern, not looked up yet.
std::string FreshTemporaryName(const std::string& dir) {
  unsigned char random[kTempRandomChars] = {};
  if (::getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    static uint64_t counter = 0;
    uint64_t mix = static_cast<uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^ ++counter * 0xBF58476D1CE4E5B9ull ^
                   static_cast<uint64_t>(::time(nullptr));
    for (unsigned char& r : random) {
      r = static_cast<unsigned char>(mix);
      mix = mix >> 8 | mix << 56;
    }
  }
  std::string name = dir + "/" + std::string(kTempPrefix);
  for (const unsigned char r : random) name += kTempChars[r % kTempChars.size()];
  return name;
}

std::string ProcFdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// An unnamed file in `dir`: true with `fd` open, or false when the file system (or a missing
// /proc, through which it gets linked) does not give one and a named file must do.
bool OpenUnnamed(const std::string& dir, int& fd, int& error) {
  error = 0;
  if (gLayer != nullptr && gLayer->refusesUnnamed != nullptr && gLayer->refusesUnnamed()) return false;
  fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int e = errno;
    fd = -1;
    if (e == EOPNOTSUPP || e == EISDIR || e == EINVAL || e == ENOENT) return false;
    error = e;  // a real refusal (no room, no permission): a named file would meet it too
    return true;
  }
  char target[PATH_MAX];
  if (::readlink(ProcFdPath(fd).c_str(), target, sizeof target) < 0) {
    ::close(fd);
    fd = -1;
    return false;
  }
  return true;
}

// Gives the unnamed file a fresh hidden name beside the target, ready for the rename.
IoResult LinkUnnamed(int fd, std::string& tempPath) {
  const std::string dir = DirectoryOf(tempPath);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = FreshTemporaryName(dir);
    NoteInFlight(name);
    if (::linkat(AT_FDCWD, ProcFdPath(fd).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      tempPath = name;
      return kIoOk;
    }
    const int error = errno;
    ForgetInFlight(name);
    if (error != EEXIST) return IoResultFromErrno(error);
  }
  return IoResultFromErrno(EEXIST);
}

bool LockTemporary(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK; }
#else
constexpr bool kUnnamedFiles = false;
void RemoveStaleTemporaries(const std::string&) {}
bool OpenUnnamed(const std::string&, int&, int&) { return false; }
IoResult LinkUnnamed(int, std::string&) { return kIoInvalidAccess; }
bool LockTemporary(int) { return true; }
#endif

// Gives up a replacement: the temporary file goes, the target stays as it was. The hidden name
// is removed only while it still names our file (an unnamed one may not have it yet).
void DropReplacement(int& fd, std::string& tempPath) {
  if (fd >= 0) {
    if (!tempPath.empty() && NamesFile(tempPath, fd)) ::unlink(tempPath.c_str());
    ::close(fd);
  } else if (!tempPath.empty() && IsTemporaryName(tempPath.substr(tempPath.rfind('/') + 1))) {
    ::unlink(tempPath.c_str());
  }
  ForgetInFlight(tempPath);
  fd = -1;
  tempPath.clear();
}

// A named temporary file beside the target, locked by us. A stale-file sweep of another save
// may remove it between its creation and the lock: then another name is taken.
IoResult OpenNamedTemporary(const std::string& dir, std::string& tempPath, int& fd) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string temp = dir + "/" + std::string(kTempPrefix) + std::string(kTempRandomChars, 'X');
    std::vector<char> buf(temp.begin(), temp.end());
    buf.push_back('\0');
    fd = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) return LastError();
    tempPath = buf.data();
    NoteInFlight(tempPath);
    if (LockTemporary(fd) && NamesFile(tempPath, fd)) return kIoOk;
    ForgetInFlight(tempPath);
    ::close(fd);
    fd = -1;
    tempPath.clear();
  }
  return IoResultFromErrno(EEXIST);
}

// Opens a temporary file beside `name` that will take its place when committed. A file the
// user may not write stays protected, even where the folder would let a new file be
// renamed over it; the replacement keeps the old file's permissions.
IoResult BeginReplacement(const std::string& name, std::string& path, std::string& tempPath, int& fd) {
  path = ResolveTarget(name);
  if (FaultHere()) return InjectedResult();
  mode_t mode = 0666;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return kIoAccessDenied;
    if (::access(path.c_str(), W_OK) != 0) return LastError();
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  const std::string dir = DirectoryOf(path);
  RemoveStaleTemporaries(dir);
  int error = 0;
  if (kUnnamedFiles && OpenUnnamed(dir, fd, error)) {
    if (error != 0) return IoResultFromErrno(error);
    LockTemporary(fd);  // held until the hidden name has gone in the rename
  } else {
    const IoResult r = OpenNamedTemporary(dir, tempPath, fd);
    if (r != kIoOk) return r;
  }
  if (tempPath.empty()) tempPath = dir + "/" + std::string(kTempPrefix);  // named at the commit
  if (::fchmod(fd, mode) != 0) {
    const IoResult e = LastError();
    DropReplacement(fd, tempPath);
    return e;
  }
  return kIoOk;
}

// The data reaches the disk before the new file takes the old one's name; on any failure
// the temporary file is removed and the old file is untouched. A second descriptor keeps
// the writer's lock from the close to the rename, so no sweep takes the hidden name between.
// The fault layer sees three operations in either way (flush, close, putting in place): an
// unnamed file meets the last two before its link, so that the counts do not depend on the
// file system, and a fault there leaves no name behind.
IoResult CommitReplacement(int& fd, std::string& tempPath, const std::string& path) {
  IoResult result = kIoOk;
  if (FaultHere()) result = InjectedResult();
  else if (::fsync(fd) != 0) result = LastError();
  const bool unnamed = result == kIoOk && !NamesFile(tempPath, fd);
  if (unnamed) {
    if (FaultHere() || FaultHere()) result = InjectedResult();
    else result = LinkUnnamed(fd, tempPath);
  }
  int hold = -1;
  if (result == kIoOk) {
    hold = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    const bool fault = !unnamed && FaultHere();
    const int rc = ::close(fd);
    fd = -1;
    if (fault) result = InjectedResult();
    else if (rc != 0) result = LastError();
  }
  if (result == kIoOk) {
    if (!unnamed && FaultHere()) result = InjectedResult();
    else if (::rename(tempPath.c_str(), path.c_str()) != 0) result = LastError();
  }
  if (result != kIoOk) {
    if (fd < 0) std::swap(fd, hold);
    DropReplacement(fd, tempPath);
    if (hold >= 0) ::close(hold);
    return result;
  }
  if (hold >= 0) ::close(hold);
  ForgetInFlight(tempPath);
  tempPath.clear();
  const int dir = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);  // best effort: the rename itself has already happened
    ::close(dir);
  }
  return kIoOk;
}

}  // namespace

void RemoveReplacementsInFlight() {
  for (InFlightName& slot : gInFlight) {
    if (slot.used) ::unlink(slot.path);
  }
}

IoResult IoResultFromErrno(int err) {
  switch (err) {
    case 0: return kIoOk;
    case ENOENT: return kIoFileNotFound;
    case ENOTDIR: return kIoPathNotFound;
    case EMFILE:
    case ENFILE: return kIoTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return kIoAccessDenied;
    case EINVAL: return kIoInvalidAccess;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kIoDiskFull;
    case EBADF: return kIoFileNotOpen;
    case ENXIO:
    case ENODEV: return kIoDriveNotReady;
    default: return kIoHardwareFailure;
  }
}

// ---- text files, reading ----

IoResult OpenTextRead(const std::string& name, TextReader& reader) {
  reader = TextReader{};
  if (FaultHere()) return InjectedResult();
  return OpenFd(name, O_RDONLY, reader.fd);
}

bool TextAtEnd(TextReader& r) {
  if (r.fd < 0 || r.ctrlZ) return true;
  Refill(r);
  if (r.pending != kIoOk) return false;  // the next read reports it
  if (r.pos < r.end && r.buffer[r.pos] == 26) r.ctrlZ = true;
  return r.ctrlZ || (r.pos >= r.end && r.physicalEnd);
}

IoResult ReadTextLine(TextReader& r, size_t keep, std::string& line) {
  line.clear();
  if (FaultHere()) return InjectedResult();
  if (r.fd < 0) return kIoFileNotOpen;
  for (;;) {
    Refill(r);
    if (r.pending != kIoOk) {
      const IoResult e = r.pending;
      r.pending = kIoOk;
      return e;
    }
    if (r.pos >= r.end) break;  // physical end
    const char c = r.buffer[r.pos];
    if (c == 26) {
      r.ctrlZ = true;
      break;
    }
    ++r.pos;
    if (c == '\n') break;
    if (c == '\r') {
      Refill(r);
      if (r.pos < r.end && r.buffer[r.pos] == '\n') ++r.pos;
      break;
    }
    if (line.size() < keep) line += c;
  }
  return kIoOk;
}

IoResult CountLinesAfterCtrlZ(TextReader& r, uint64_t& lines) {
  lines = 0;
  if (FaultHere()) return InjectedResult();
  if (r.fd < 0) return kIoFileNotOpen;
  if (!r.ctrlZ) return kIoOk;
  ++r.pos;  // the Ctrl-Z itself
  uint64_t ends = 0;
  bool text = false, lineOpen = false, afterCr = false;
  for (;;) {
    Refill(r);
    if (r.pending != kIoOk) {
      const IoResult e = r.pending;
      r.pending = kIoOk;
      return e;
    }
    if (r.pos >= r.end) break;
    const char c = r.buffer[r.pos++];
    if (c == '\n' && afterCr) {
      afterCr = false;
      continue;
    }
    afterCr = c == '\r';
    if (c == '\r' || c == '\n') {
      ++ends;
      lineOpen = false;
    } else {
      lineOpen = true;
      text = text || c != 26;
    }
  }
  lines = text ? ends + (lineOpen ? 1 : 0) : 0;
  return kIoOk;
}

IoResult CloseTextRead(TextReader& r) {
  if (FaultHere()) {
    if (r.fd >= 0) ::close(r.fd);
    r.fd = -1;
    return InjectedResult();
  }
  if (r.fd < 0) return kIoFileNotOpen;
  const int rc = ::close(r.fd);
  r.fd = -1;
  return rc == 0 ? kIoOk : LastError();
}

// ---- text files, writing ----

IoResult CreateText(const std::string& name, TextWriter& writer) {
  writer = TextWriter{};
  writer.path = name;
  if (FaultHere()) return InjectedResult();
  return OpenFd(name, O_WRONLY | O_CREAT | O_TRUNC, writer.fd);
}

IoResult CreateTextReplacing(const std::string& name, TextWriter& writer) {
  writer = TextWriter{};
  return BeginReplacement(name, writer.path, writer.tempPath, writer.fd);
}

IoResult WriteTextLine(TextWriter& writer, std::string_view text) {
  const bool fault = FaultHere();
  if (fault && !ShortWriteFault()) return InjectedResult();
  if (writer.fd < 0) return kIoFileNotOpen;
  std::string line(text);
  line += "\r\n";
  return WriteAll(writer.fd, line.data(), line.size(), fault);
}

IoResult CloseTextWrite(TextWriter& writer) {
  if (writer.fd < 0) return kIoFileNotOpen;
  if (!writer.tempPath.empty()) return CommitReplacement(writer.fd, writer.tempPath, writer.path);
  const bool fault = FaultHere();
  const int rc = ::close(writer.fd);
  writer.fd = -1;
  if (fault) return InjectedResult();
  return rc == 0 ? kIoOk : LastError();
}

void AbandonTextWrite(TextWriter& writer) { DropReplacement(writer.fd, writer.tempPath); }

// ---- record files ----

IoResult CreateRecordFile(const std::string& name, size_t recordSize, RecordFile& file) {
  file = RecordFile{};
  file.recordSize = recordSize;
  if (FaultHere()) return InjectedResult();
  return OpenFd(name, O_RDWR | O_CREAT | O_TRUNC, file.fd);
}

IoResult OpenRecordFile(const std::string& name, size_t recordSize, RecordAccess access,
                        RecordFile& file) {
  file = RecordFile{};
  file.recordSize = recordSize;
  if (FaultHere()) return InjectedResult();
  return OpenFd(name, access == RecordAccess::ReadOnly ? O_RDONLY : O_RDWR, file.fd);
}

IoResult SeekRecord(RecordFile& file, uint64_t recordNumber) {
  if (FaultHere()) return InjectedResult();
  if (file.fd < 0) return kIoFileNotOpen;
  const uint64_t offset = recordNumber * file.recordSize;
  if (offset > static_cast<uint64_t>(INT64_MAX)) return kIoInvalidAccess;
  if (::lseek(file.fd, static_cast<off_t>(offset), SEEK_SET) < 0) return LastError();
  return kIoOk;
}

IoResult ReadRecordsUpTo(RecordFile& file, void* records, size_t count, size_t& got) {
  got = 0;
  if (FaultHere()) return InjectedResult();
  if (file.fd < 0) return kIoFileNotOpen;
  size_t bytes = 0;
  const IoResult r = ReadAll(file.fd, static_cast<char*>(records), count * file.recordSize, bytes);
  if (r != kIoOk) return r;
  got = bytes / file.recordSize;
  return bytes % file.recordSize == 0 ? kIoOk : kIoShortRead;
}

IoResult ReadRecords(RecordFile& file, void* records, size_t count) {
  size_t got = 0;
  const IoResult r = ReadRecordsUpTo(file, records, count, got);
  if (r != kIoOk) return r;
  return got == count ? kIoOk : kIoShortRead;
}

IoResult WriteRecords(RecordFile& file, const void* records, size_t count) {
  const bool fault = FaultHere();
  if (fault && !ShortWriteFault()) return InjectedResult();
  if (file.fd < 0) return kIoFileNotOpen;
  return WriteAll(file.fd, static_cast<const char*>(records), count * file.recordSize, fault);
}

IoResult FileLengthBytes(RecordFile& file, uint64_t& bytes) {
  bytes = 0;
  if (FaultHere()) return InjectedResult();
  if (file.fd < 0) return kIoFileNotOpen;
  struct stat st {};
  if (fstat(file.fd, &st) != 0) return LastError();
  bytes = static_cast<uint64_t>(st.st_size);
  return kIoOk;
}

IoResult CreateRecordFileReplacing(const std::string& name, size_t recordSize, RecordFile& file) {
  file = RecordFile{};
  file.recordSize = recordSize;
  return BeginReplacement(name, file.path, file.tempPath, file.fd);
}

void AbandonRecordFile(RecordFile& file) { DropReplacement(file.fd, file.tempPath); }

IoResult CloseRecordFile(RecordFile& file) {
  if (file.fd >= 0 && !file.tempPath.empty()) return CommitReplacement(file.fd, file.tempPath, file.path);
  const bool fault = FaultHere();
  if (file.fd < 0) return kIoFileNotOpen;
  const int rc = ::close(file.fd);
  file.fd = -1;
  if (fault) return InjectedResult();
  return rc == 0 ? kIoOk : LastError();
}

IoResult DeleteFile(const std::string& name) {
  if (FaultHere()) return InjectedResult();
  if (::unlink(name.c_str()) != 0) return LastError();
  return kIoOk;
}

// ---- what a name stands for ----

PathKind KindOfPath(const std::string& name) {
  struct stat st {};
  if (::stat(name.c_str(), &st) == 0) {
    if (S_ISREG(st.st_mode)) return PathKind::RegularFile;
    if (S_ISDIR(st.st_mode)) return PathKind::Folder;
    return PathKind::Other;
  }
  if (errno == ENOENT) {
    // The name's own folder may be missing too; then nothing can be created there.
    struct stat folder {};
    const std::string dir = DirectoryOf(name);
    if (::stat(dir.c_str(), &folder) != 0) return errno == ENOENT || errno == ENOTDIR ? PathKind::MissingFolder : PathKind::Unreachable;
    return S_ISDIR(folder.st_mode) ? PathKind::Missing : PathKind::MissingFolder;
  }
  if (errno == ENOTDIR) return PathKind::MissingFolder;
  return PathKind::Unreachable;
}

bool ModificationTime(const std::string& name, int64_t& nanoseconds) {
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) return false;
  nanoseconds = ModifiedNs(st);
  return true;
}

bool CanReplace(const std::string& name) {
  const std::string target = ResolveTarget(name);
  if (::access(DirectoryOf(target).c_str(), W_OK | X_OK) != 0) return false;
  return ::access(target.c_str(), F_OK) != 0 || ::access(target.c_str(), W_OK) == 0;
}

bool NameOneFile(const std::string& a, const std::string& b) {
  struct stat first {}, second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && SameFile(first, second);
}

// ---- names found whatever their case ----

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

}  // namespace

FoundName FindIgnoringCase(const std::string& path) {
  FoundName found;
  found.path = path;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    found.match = CaseMatch::Exact;
    return found;
  }
  if (errno != ENOENT) {
    found.match = CaseMatch::Unreadable;
    found.error = errno;
    return found;
  }
  const size_t slash = path.rfind('/');
  const std::string prefix = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string_view wanted = std::string_view(path).substr(prefix.size());
  DIR* dir = ::opendir(DirectoryOf(path).c_str());
  if (dir == nullptr) {
    found.match = CaseMatch::Unreadable;
    found.error = errno;
    return found;
  }
  // The exact name is among them only as a link to nothing (stat found nothing behind it).
  size_t matches = 0;
  std::string match;
  while (const dirent* entry = ::readdir(dir)) {
    if (!SameIgnoringCase(entry->d_name, wanted)) continue;
    if (++matches == 1) match = entry->d_name;
  }
  ::closedir(dir);
  if (matches == 1) {
    found.match = CaseMatch::OtherCase;
    found.path = prefix + match;
  } else {
    found.match = matches == 0 ? CaseMatch::None : CaseMatch::Several;
  }
  return found;
}

std::string FileIgnoringCase(const std::string& path) { return FindIgnoringCase(path).path; }

FileProbe ProbeFile(const std::string& name) {
  FileProbe probe;
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) {
    probe.error = errno;
    probe.kind = errno == ENOENT || errno == ENOTDIR ? ProbeKind::Missing : ProbeKind::Unreadable;
    return probe;
  }
  if (S_ISDIR(st.st_mode)) probe.kind = ProbeKind::Folder;
  else if (!S_ISREG(st.st_mode)) probe.kind = ProbeKind::Other;
  else {
    probe.kind = ProbeKind::Regular;
    probe.bytes = static_cast<uint64_t>(st.st_size);
    probe.modifiedNs = ModifiedNs(st);
  }
  return probe;
}

bool IsSymbolicLink(const std::string& name) {
  struct stat st {};
  return ::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

int MakeFolder(const std::string& name) {
  if (::mkdir(name.c_str(), 0777) == 0) return 0;
  const int error = errno;
  struct stat st {};
  if (error == EEXIST && ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 0;
  return error;
}

WholeReadResult ReadWholeFile(const std::string& name, size_t limit, std::string& bytes) {
  bytes.clear();
  if (FaultHere()) {
    return {WholeRead::Failed, gLayer->failureError != nullptr ? gLayer->failureError() : EIO};
  }
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {WholeRead::Failed, errno};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return {WholeRead::NotAFile, 0};
  }
  char block[65536];
  for (;;) {
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      ::close(fd);
      return {WholeRead::Failed, error};
    }
    if (got == 0) break;
    bytes.append(block, static_cast<size_t>(got));
    if (bytes.size() > limit) {
      ::close(fd);
      return {WholeRead::TooLarge, 0};
    }
  }
  ::close(fd);
  return {WholeRead::Ok, 0};
}

// ---- the layer beneath ----

void SetFileLayer(const FileLayer* layer) { gLayer = layer; }
bool DeviceOperationFails() { return FaultHere(); }

}  // namespace platform
