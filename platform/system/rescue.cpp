// Rescue files: writing one with only async-signal-safe calls under the first free numbered
// name, the state-folder fallback, finding rescues again, and deferring the ending signals
// around changes to what the rescue writes.
#include "platform/system/rescue.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/system/process.h"

namespace platform {
namespace {

// Static, so that nothing is allocated inside a signal handler.
char gRescueBuffer[64 * 1024];

// Everything the rescue needs, prepared outside the handler: the path without extension
// beside the source, the same name in the state folder, and the folders to make first.
constexpr size_t kMostFolders = 16;

struct RescuePlan {
  char beside[PATH_MAX] = {};
  char inState[PATH_MAX] = {};
  char stateFolders[kMostFolders][PATH_MAX] = {};
  int stateFolderCount = 0;
  char owner[PATH_MAX + 2] = {};  // the absolute path of `beside`, a line for the owner file
  size_t ownerLength = 0;
  char name[PATH_MAX + 8] = {};  // the candidate being tried
  char last[PATH_MAX + 8] = {};  // the file last written
  bool prepared = false;
};
RescuePlan gPlan;

struct HeldSignals {
  sigset_t previous;
  sigset_t ending;
  bool endingKnown = false;
  bool held = false;
};
HeldSignals gHeld;

// Beside a rescue in the state folder, the source it belongs to: the rescue's name and this.
constexpr const char* kOwnerSuffix = ".fuente";
// In the state folder, the rescues whose offer was answered: one line each, time and path.
constexpr const char* kAnsweredFile = ".respondidos";

bool WriteBytes(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Appends bytes to the buffer, writing it out whenever it fills.
bool Put(int fd, size_t& used, const char* data, size_t size) {
  while (size > 0) {
    if (used == sizeof gRescueBuffer) {
      if (!WriteBytes(fd, gRescueBuffer, used)) return false;
      used = 0;
    }
    size_t take = sizeof gRescueBuffer - used;
    if (take > size) take = size;
    for (size_t i = 0; i < take; ++i) gRescueBuffer[used + i] = data[i];
    used += take;
    data += take;
    size -= take;
  }
  return true;
}

// The lines with CR LF, flushed to the disk; the file is closed either way.
bool WriteLinesAndClose(int fd, const std::vector<std::string>& lines) {
  size_t used = 0;
  bool ok = true;
  for (const std::string& line : lines) {
    ok = Put(fd, used, line.data(), line.size()) && Put(fd, used, "\r\n", 2);
    if (!ok) break;
  }
  if (ok) ok = WriteBytes(fd, gRescueBuffer, used);
  if (ok) ok = ::fsync(fd) == 0 || errno == EINVAL;
  if (::close(fd) != 0) ok = false;
  return ok;
}

// The extension of rescue number n, without allocating: SAV, SA1..SA9, S10..S99.
void RescueExtension(int n, char ext[5]) {
  ext[0] = '.';
  ext[1] = 'S';
  if (n == 0) {
    ext[2] = 'A';
    ext[3] = 'V';
  } else if (n < 10) {
    ext[2] = 'A';
    ext[3] = static_cast<char>('0' + n);
  } else {
    ext[2] = static_cast<char>('0' + n / 10);
    ext[3] = static_cast<char>('0' + n % 10);
  }
  ext[4] = '\0';
}

bool IsRescueExtension(const char* ext) {
  if (std::strlen(ext) != 4 || ext[0] != '.' || ext[1] != 'S') return false;
  if (ext[2] == 'A') return ext[3] == 'V' || (ext[3] >= '1' && ext[3] <= '9');
  return ext[2] >= '1' && ext[2] <= '9' && ext[3] >= '0' && ext[3] <= '9';
}

bool BuildName(const char* base, int n) {
  const size_t length = std::strlen(base);
  if (length + 5 > sizeof gPlan.name) return false;
  std::memcpy(gPlan.name, base, length);
  RescueExtension(n, gPlan.name + length);
  return true;
}

void CopyInto(char* to, size_t room, const std::string& from) {
  if (from.size() + 1 > room) {
    to[0] = '\0';
    return;
  }
  std::memcpy(to, from.c_str(), from.size() + 1);
}

// Names the source a state-folder rescue belongs to, in a small file beside it; a rescue
// without it is still kept and listed.
void WriteOwnerOf(const char* rescue) {
  char ownerName[PATH_MAX + 16];
  const size_t length = std::strlen(rescue), suffix = std::strlen(kOwnerSuffix);
  if (gPlan.ownerLength == 0 || length + suffix + 1 > sizeof ownerName) return;
  std::memcpy(ownerName, rescue, length);
  std::memcpy(ownerName + length, kOwnerSuffix, suffix + 1);
  int fd;
  do {
    fd = ::open(ownerName, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return;
  if (!WriteBytes(fd, gPlan.owner, gPlan.ownerLength)) {
    ::close(fd);
    ::unlink(ownerName);
    return;
  }
  ::close(fd);
}

enum class Attempt { Written, FolderRefused };

// The first free rescue name of `base`. An existing file, or a link, of a name is left
// alone and the next name is tried; any other failure means the folder cannot take it.
Attempt WriteIntoFirstFree(const char* base, mode_t mode, const std::vector<std::string>& lines) {
  for (int n = 0; n < kRescueNames; ++n) {
    if (!BuildName(base, n)) return Attempt::FolderRefused;
    int fd;
    do {
      fd = ::open(gPlan.name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return Attempt::FolderRefused;
    }
    if (!WriteLinesAndClose(fd, lines)) {
      ::unlink(gPlan.name);
      return Attempt::FolderRefused;
    }
    std::memcpy(gPlan.last, gPlan.name, sizeof gPlan.name);
    return Attempt::Written;
  }
  return Attempt::FolderRefused;
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  const passwd* pw = ::getpwuid(::getuid());
  if (pw != nullptr && pw->pw_dir != nullptr && pw->pw_dir[0] == '/') return pw->pw_dir;
  return {};
}

// The folders to make, outermost first, ending with the state folder itself: each folder
// on its path, so that a state home that does not exist yet is made too.
std::vector<std::string> StateFolderChain() {
  std::string folder;
  const char* xdg = std::getenv("XDG_STATE_HOME");
  if (xdg != nullptr && xdg[0] == '/') {
    folder = std::string(xdg) + "/tarkino";
  } else {
    const std::string home = HomeFolder();
    if (home.empty()) return {};
    folder = home + "/.local/state/tarkino";
  }
  std::vector<std::string> chain;
  for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1)) {
    if (slash > 0 && folder[slash - 1] != '/') chain.push_back(folder.substr(0, slash));
  }
  chain.push_back(folder);
  if (chain.size() > kMostFolders) chain.erase(chain.begin(), chain.end() - kMostFolders);
  return chain;
}

// The path from the root: a relative one is taken from the current folder.
std::string AbsoluteOf(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char here[PATH_MAX];
  if (::getcwd(here, sizeof here) == nullptr) return path;
  std::string folder = here;
  if (folder != "/") folder += '/';
  return path.rfind("./", 0) == 0 ? folder + path.substr(2) : folder + path;
}

std::string FilePart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int64_t ModifiedOf(const struct stat& st) {
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

const sigset_t& EndingSignalSet() {
  if (!gHeld.endingKnown) {
    sigemptyset(&gHeld.ending);
    for (int s : OutsideEndingSignals()) sigaddset(&gHeld.ending, s);
    gHeld.endingKnown = true;
  }
  return gHeld.ending;
}

}  // namespace

std::string RescueFileName(const std::string& base, int number) {
  char ext[5];
  RescueExtension(number, ext);
  return base + ext;
}

std::string StateFolder() {
  const std::vector<std::string> chain = StateFolderChain();
  return chain.empty() ? std::string() : chain.back();
}

void PrepareRescue(const std::string& base) {
  gPlan = RescuePlan{};
  CopyInto(gPlan.beside, sizeof gPlan.beside, base);
  const std::vector<std::string> chain = StateFolderChain();
  if (!chain.empty()) {
    for (const std::string& folder : chain) {
      CopyInto(gPlan.stateFolders[gPlan.stateFolderCount++], PATH_MAX, folder);
    }
    CopyInto(gPlan.inState, sizeof gPlan.inState, chain.back() + "/" + FilePart(base));
  }
  const std::string owner = AbsoluteOf(base) + "\n";
  CopyInto(gPlan.owner, sizeof gPlan.owner, owner);
  gPlan.ownerLength = std::strlen(gPlan.owner);
  gPlan.prepared = true;
}

bool WriteStateRescue(const std::vector<std::string>& lines) {
  if (!gPlan.prepared || gPlan.inState[0] == '\0') return false;
  gPlan.last[0] = '\0';
  for (int i = 0; i < gPlan.stateFolderCount; ++i) ::mkdir(gPlan.stateFolders[i], 0700);
  if (WriteIntoFirstFree(gPlan.inState, 0600, lines) != Attempt::Written) return false;
  WriteOwnerOf(gPlan.last);
  return true;
}

bool WriteRescue(const std::vector<std::string>& lines) {
  if (!gPlan.prepared) return false;
  gPlan.last[0] = '\0';
  if (WriteIntoFirstFree(gPlan.beside, 0666, lines) == Attempt::Written) return true;
  if (gPlan.inState[0] == '\0') return false;
  for (int i = 0; i < gPlan.stateFolderCount; ++i) ::mkdir(gPlan.stateFolders[i], 0700);
  if (WriteIntoFirstFree(gPlan.inState, 0600, lines) != Attempt::Written) return false;
  WriteOwnerOf(gPlan.last);
  return true;
}

std::string LastRescuePath() { return gPlan.last; }

std::vector<RescueFile> RescuesOf(const std::string& base) {
  std::vector<std::pair<RescueFile, int>> found;
  for (int n = 0; n < kRescueNames; ++n) {
    const std::string name = RescueFileName(base, n);
    struct stat st {};
    if (::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode)) found.push_back({{name, ModifiedOf(st)}, n});
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    if (a.first.modified != b.first.modified) return a.first.modified > b.first.modified;
    return a.second > b.second;
  });
  std::vector<RescueFile> files;
  for (auto& f : found) files.push_back(std::move(f.first));
  return files;
}

std::string RescueOwner(const std::string& rescuePath) {
  std::string bytes;
  const int fd = ::open((rescuePath + kOwnerSuffix).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {};
  char buffer[PATH_MAX + 2];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && bytes.size() <= PATH_MAX) bytes.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  if (bytes.empty() || bytes.back() != '\n') return {};
  bytes.pop_back();
  return bytes;
}

std::vector<RescueFile> RescuesFor(const std::string& base) {
  std::vector<RescueFile> files = RescuesOf(base);
  const std::string folder = StateFolder();
  if (!folder.empty()) {
    const std::string owner = AbsoluteOf(base);
    for (RescueFile& f : RescuesOf(folder + "/" + FilePart(base))) {
      if (RescueOwner(f.path) == owner) files.push_back(std::move(f));
    }
  }
  std::stable_sort(files.begin(), files.end(),
                   [](const RescueFile& a, const RescueFile& b) { return a.modified > b.modified; });
  return files;
}

namespace {

std::string AnsweredLine(const RescueFile& f) { return std::to_string(f.modified) + " " + AbsoluteOf(f.path) + "\n"; }

}  // namespace

bool RescueAnswered(const RescueFile& f) {
  const std::string folder = StateFolder();
  if (folder.empty()) return false;
  const int fd = ::open((folder + "/" + kAnsweredFile).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  std::string bytes;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  const std::string line = AnsweredLine(f);
  for (size_t at = 0; at < bytes.size();) {
    const size_t end = bytes.find('\n', at);
    if (end == std::string::npos) break;
    if (bytes.compare(at, end + 1 - at, line) == 0) return true;
    at = end + 1;
  }
  return false;
}

void MarkRescueAnswered(const RescueFile& f) {
  const std::vector<std::string> chain = StateFolderChain();
  if (chain.empty() || RescueAnswered(f)) return;
  for (const std::string& folder : chain) ::mkdir(folder.c_str(), 0700);
  const int fd = ::open((chain.back() + "/" + kAnsweredFile).c_str(),
                        O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string line = AnsweredLine(f);
  (void)WriteBytes(fd, line.data(), line.size());
  ::close(fd);
}

std::vector<StateRescue> PendingStateRescues() {
  const std::string folder = StateFolder();
  if (folder.empty()) return {};
  std::vector<RescueFile> files;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return {};
  while (const dirent* entry = ::readdir(dir)) {
    const char* dot = std::strrchr(entry->d_name, '.');
    if (dot == nullptr || dot == entry->d_name || !IsRescueExtension(dot)) continue;
    const std::string path = folder + "/" + entry->d_name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    files.push_back({path, ModifiedOf(st)});
  }
  ::closedir(dir);
  std::sort(files.begin(), files.end(), [](const RescueFile& a, const RescueFile& b) {
    return a.modified != b.modified ? a.modified < b.modified : a.path < b.path;
  });
  std::vector<StateRescue> pending;
  for (const RescueFile& f : files) {
    if (!RescueAnswered(f)) pending.push_back({f.path, RescueOwner(f.path)});
  }
  return pending;
}

void HoldTerminationSignals() {
  if (gHeld.held) return;
  const sigset_t& set = EndingSignalSet();
  gHeld.held = ::sigprocmask(SIG_BLOCK, &set, &gHeld.previous) == 0;
}

void ReleaseTerminationSignals() {
  if (!gHeld.held) return;
  gHeld.held = false;
  ::sigprocmask(SIG_SETMASK, &gHeld.previous, nullptr);
}

}  // namespace platform
