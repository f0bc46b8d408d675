// Writing a rescue file with only async-signal-safe calls, and deferring termination
// signals around changes to what the rescue writes.
#include "platform/rescue.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

// Static, so that nothing is allocated inside a signal handler.
char gRescueBuffer[64 * 1024];

struct HeldSignals {
  sigset_t previous;
  bool held = false;
};
HeldSignals gHeld;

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

sigset_t TerminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGQUIT);
  return set;
}

}  // namespace

bool WriteNewTextExclusive(const char* path, const std::vector<std::string>& lines) {
  // O_EXCL: an existing file, or a link of that name, is never written through.
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  size_t used = 0;
  bool ok = true;
  for (const std::string& line : lines) {
    ok = Put(fd, used, line.data(), line.size()) && Put(fd, used, "\r\n", 2);
    if (!ok) break;
  }
  if (ok) ok = WriteBytes(fd, gRescueBuffer, used);
  if (ok) ok = ::fsync(fd) == 0 || errno == EINVAL;
  if (::close(fd) != 0) ok = false;
  if (!ok) ::unlink(path);
  return ok;
}

void HoldTerminationSignals() {
  if (gHeld.held) return;
  const sigset_t set = TerminationSignals();
  gHeld.held = ::sigprocmask(SIG_BLOCK, &set, &gHeld.previous) == 0;
}

void ReleaseTerminationSignals() {
  if (!gHeld.held) return;
  gHeld.held = false;
  ::sigprocmask(SIG_SETMASK, &gHeld.previous, nullptr);
}

}  // namespace platform
