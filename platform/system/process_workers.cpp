// Worker processes on POSIX: the shared counter, the fork with its pipe, and the signals that
// end workers with their parent.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <new>
#include <vector>

#include "platform/system/process.h"

namespace platform {
namespace {

constexpr size_t kMostWorkers = 1024;

// Read by the signal handlers: plain arrays, filled before the count that makes them visible.
struct WorkerSignalState {
  pid_t workers[kMostWorkers];
  volatile sig_atomic_t workerCount = 0;
  bool hookAdded = false;
};
WorkerSignalState gWorkers;

// The record a worker sends when its deadline comes, read by the alarm's handler.
struct DeadlineState {
  char record[kLargestDeadlineRecord];
  volatile sig_atomic_t length = 0;
  volatile sig_atomic_t fd = -1;
};
DeadlineState gDeadline;

void DeadlineSignal(int) {
  if (gDeadline.fd >= 0) {
    [[maybe_unused]] const ssize_t put = ::write(gDeadline.fd, gDeadline.record, static_cast<size_t>(gDeadline.length));
  }
  ::_exit(0);
}

sigset_t EndingSet(const std::vector<int>& ending) {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : ending) sigaddset(&set, sig);
  return set;
}

// A shutdown hook of the parent: its workers end with it, whichever signal ends it.
void EndWorkers() {
  for (sig_atomic_t i = 0; i < gWorkers.workerCount; ++i) ::kill(gWorkers.workers[i], SIGTERM);
}

}  // namespace

bool MapSharedCounter(SharedCounter& counter) {
  void* shared = ::mmap(nullptr, sizeof(std::atomic<uint64_t>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) {
    counter.memory = nullptr;
    return false;
  }
  new (shared) std::atomic<uint64_t>(0);
  counter.memory = shared;
  return true;
}

uint64_t TakeNextNumber(SharedCounter& counter) {
  return static_cast<std::atomic<uint64_t>*>(counter.memory)->fetch_add(1);
}

void UnmapSharedCounter(SharedCounter& counter) {
  if (counter.memory != nullptr) ::munmap(counter.memory, sizeof(std::atomic<uint64_t>));
  counter.memory = nullptr;
}

void StartWorkers(size_t count, WorkerBody body, void* context, std::vector<Worker>& workers) {
  workers.clear();
  const std::vector<int> endingSignals = OutsideEndingSignals();
  if (!gWorkers.hookAdded) {
    AddShutdownHook(EndWorkers);
    gWorkers.hookAdded = true;
  }
  EndOnOutsideSignals();
  // An ending signal waits while a worker is forked and not yet in the list the parent's
  // handler ends.
  const sigset_t ending = EndingSet(endingSignals);
  sigset_t before;
  const pid_t parent = ::getpid();
  for (size_t w = 0; w < count && w < kMostWorkers; ++w) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) break;
    sigprocmask(SIG_BLOCK, &ending, &before);
    const pid_t pid = ::fork();
    if (pid == 0) {
      // The parent's handler is not the worker's: a worker holds nothing to clean up, so every
      // ending signal ends it at once, and its parent's hooks stay with the parent.
      for (const int sig : endingSignals) ::signal(sig, SIG_DFL);
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() != parent) ::raise(SIGTERM);  // the parent ended before the line above
      sigprocmask(SIG_SETMASK, &before, nullptr);
      ::close(ends[0]);
      for (const Worker& other : workers) ::close(other.fd);
      body(context, ends[1]);
      ::close(ends[1]);
      ::_exit(0);
    }
    ::close(ends[1]);
    if (pid < 0) {
      sigprocmask(SIG_SETMASK, &before, nullptr);
      ::close(ends[0]);
      break;
    }
    workers.push_back(Worker{pid, ends[0], {}});
    gWorkers.workers[gWorkers.workerCount] = pid;
    gWorkers.workerCount = static_cast<sig_atomic_t>(gWorkers.workerCount + 1);
    sigprocmask(SIG_SETMASK, &before, nullptr);
  }
}

void ArmWorkerDeadline(int out, unsigned seconds, std::string_view record) {
  ::alarm(0);
  if (seconds == 0 || record.size() > kLargestDeadlineRecord) return;
  gDeadline.fd = -1;
  std::copy(record.begin(), record.end(), gDeadline.record);
  gDeadline.length = static_cast<sig_atomic_t>(record.size());
  gDeadline.fd = out;
  struct sigaction sa {};
  sa.sa_handler = DeadlineSignal;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGALRM, &sa, nullptr);
  ::alarm(seconds);
}

bool SendToParent(int out, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(out, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

bool ReceiveFromWorkers(std::vector<Worker>& workers) {
  std::vector<pollfd> polled;
  for (;;) {
    polled.clear();
    for (const Worker& w : workers) {
      if (w.fd >= 0) polled.push_back(pollfd{w.fd, POLLIN, 0});
    }
    if (polled.empty()) return false;
    if (::poll(polled.data(), polled.size(), -1) >= 0) break;
    if (errno != EINTR) return false;
  }
  for (Worker& w : workers) {
    if (w.fd < 0) continue;
    const auto it = std::find_if(polled.begin(), polled.end(), [&](const pollfd& q) { return q.fd == w.fd; });
    if (it == polled.end() || it->revents == 0) continue;
    char block[65536];
    const ssize_t got = ::read(w.fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ::close(w.fd);
      w.fd = -1;
      continue;
    }
    w.received.append(block, static_cast<size_t>(got));
  }
  return true;
}

void WaitForWorkers(std::vector<Worker>& workers) {
  for (const Worker& w : workers) {
    int status = 0;
    while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  gWorkers.workerCount = 0;
}

bool ErrorOutputIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

long ProcessorsOnline() { return std::max<long>(::sysconf(_SC_NPROCESSORS_ONLN), 1); }

}  // namespace platform
