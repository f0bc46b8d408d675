// The temporary files of a replacing write: unnamed while written where the file system has
// them, nothing left by a writer killed mid-write, and stale ones of ours removed before a save.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "tests/doubles/fault_plan.h"
#include "platform/system/files.h"
#include "platform/system/process.h"
#include "tests/platform/test_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadBytes;
using testing_support::ScratchDir;
using testing_support::WriteBytes;

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

bool HasUnnamedFiles(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// The two ways a replacement is written: unnamed (where the file system allows it) and named.
enum class Way { Unnamed, Named };
const char* WayName(Way w) { return w == Way::Unnamed ? "unnamed" : "named"; }

void UseWay(Way way) {
  platform::FaultPlan plan;
  plan.unnamedRefused = way == Way::Named;
  platform::SetFaultPlan(plan);
}

platform::IoResult Save(const std::string& path, const std::vector<std::string>& lines) {
  platform::TextWriter w;
  platform::IoResult r = platform::CreateTextReplacing(path, w);
  for (size_t i = 0; r == platform::kIoOk && i < lines.size(); ++i) r = platform::WriteTextLine(w, lines[i]);
  if (r != platform::kIoOk) {
    platform::AbandonTextWrite(w);
    return r;
  }
  return platform::CloseTextWrite(w);
}

TEST(TemporaryFiles, AReplacementBeingWrittenHasNoNameInTheFolder) {
  ScratchDir dir;
  if (!HasUnnamedFiles(dir.path)) GTEST_SKIP() << "this file system has no unnamed temporary files";
  platform::ClearFaults();
  WriteBytes(dir / "p.trk", "old\r\n");
  WriteBytes(dir / "p.obj", "old");
  platform::TextWriter text;
  ASSERT_EQ(platform::CreateTextReplacing(dir / "p.trk", text), platform::kIoOk);
  ASSERT_EQ(platform::WriteTextLine(text, "nuevo"), platform::kIoOk);
  platform::RecordFile records;
  ASSERT_EQ(platform::CreateRecordFileReplacing(dir / "p.obj", 2, records), platform::kIoOk);
  ASSERT_EQ(platform::WriteRecords(records, "abcd", 2), platform::kIoOk);
  EXPECT_EQ(Names(dir.path), (std::set<std::string>{"p.obj", "p.trk"}));
  ASSERT_EQ(platform::CloseTextWrite(text), platform::kIoOk);
  ASSERT_EQ(platform::CloseRecordFile(records), platform::kIoOk);
  EXPECT_EQ(Names(dir.path), (std::set<std::string>{"p.obj", "p.trk"}));
  EXPECT_EQ(ReadBytes(dir / "p.trk"), "nuevo\r\n");
  EXPECT_EQ(ReadBytes(dir / "p.obj"), "abcd");
}

// A child that begins a replacement, writes part of it, says so on `ready` and then waits
// for a byte on `go`: at that byte it finishes the save, at the end of `go` it just ends.
// `asATool`: its ending signals end it as they end the tools.
pid_t StartWriter(const std::string& path, Way way, int ready, int go, bool asATool = false) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (asATool) {
    platform::AddShutdownHook(platform::RemoveReplacementsInFlight);
    platform::EndOnOutsideSignals();
  }
  UseWay(way);
  platform::TextWriter w;
  bool ok = platform::CreateTextReplacing(path, w) == platform::kIoOk;
  for (int i = 0; ok && i < 2000; ++i) ok = platform::WriteTextLine(w, "        DATA 1234 ; del hijo") == platform::kIoOk;
  const char state = ok ? 'w' : 'x';
  if (::write(ready, &state, 1) != 1) _exit(3);
  char c = 0;
  if (::read(go, &c, 1) != 1) _exit(2);
  _exit(platform::CloseTextWrite(w) == platform::kIoOk ? 0 : 1);
}

struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() { EXPECT_EQ(::pipe(fds), 0); }
  ~Pipe() {
    for (int fd : fds) if (fd >= 0) ::close(fd);
  }
};

class KilledWriter : public ::testing::TestWithParam<Way> {};

TEST_P(KilledWriter, LeavesNothingAfterTheNextSave) {
  ScratchDir dir;
  const Way way = GetParam();
  if (way == Way::Unnamed && !HasUnnamedFiles(dir.path)) GTEST_SKIP() << "no unnamed temporary files here";
  WriteBytes(dir / "P.TRK", "old\r\n");
  for (int kill = 0; kill < 3; ++kill) {
    Pipe ready, go;
    const pid_t pid = StartWriter(dir / "P.TRK", way, ready.fds[1], go.fds[0]);
    ASSERT_GT(pid, 0);
    char state = 0;
    ASSERT_EQ(::read(ready.fds[0], &state, 1), 1);
    ASSERT_EQ(state, 'w') << "the child could not write";
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(ReadBytes(dir / "P.TRK"), "old\r\n");
    // Unnamed, the killed write leaves nothing at all; named, its file stays until a save.
    if (way == Way::Unnamed) {
      EXPECT_EQ(Names(dir.path), std::set<std::string>{"P.TRK"}) << "kill " << kill;
    }
  }
  UseWay(way);
  ASSERT_EQ(Save(dir / "P.TRK", {"nuevo"}), platform::kIoOk);
  platform::ClearFaults();
  EXPECT_EQ(Names(dir.path), std::set<std::string>{"P.TRK"});
  EXPECT_EQ(ReadBytes(dir / "P.TRK"), "nuevo\r\n");
}

TEST_P(KilledWriter, AWriterStillAtWorkKeepsItsFile) {
  ScratchDir dir;
  const Way way = GetParam();
  if (way == Way::Unnamed && !HasUnnamedFiles(dir.path)) GTEST_SKIP() << "no unnamed temporary files here";
  WriteBytes(dir / "A.TRK", "old\r\n");
  Pipe ready, go;
  const pid_t pid = StartWriter(dir / "A.TRK", way, ready.fds[1], go.fds[0]);
  ASSERT_GT(pid, 0);
  char state = 0;
  ASSERT_EQ(::read(ready.fds[0], &state, 1), 1);
  ASSERT_EQ(state, 'w');
  // Another save into the same folder, while the child's replacement is half written.
  UseWay(way);
  EXPECT_EQ(Save(dir / "B.TRK", {"otro"}), platform::kIoOk);
  platform::ClearFaults();
  ASSERT_EQ(::write(go.fds[1], "c", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's save failed";
  EXPECT_EQ(Names(dir.path), (std::set<std::string>{"A.TRK", "B.TRK"}));
  EXPECT_EQ(ReadBytes(dir / "A.TRK").size(), 2000u * 30u);
  EXPECT_EQ(ReadBytes(dir / "B.TRK"), "otro\r\n");
}

INSTANTIATE_TEST_SUITE_P(Ways, KilledWriter, ::testing::Values(Way::Unnamed, Way::Named),
                         [](const auto& info) { return std::string(WayName(info.param)); });

// A writer that ends by a signal from outside, as the tools do (their outputs' temporary files
// removed by a shutdown hook): whichever ending signal comes in the middle of a replacement,
// the process ends by it and nothing is left, not even a named temporary file.
TEST_P(KilledWriter, AnEndingSignalLeavesNothingAtOnce) {
  ScratchDir dir;
  const Way way = GetParam();
  if (way == Way::Unnamed && !HasUnnamedFiles(dir.path)) GTEST_SKIP() << "no unnamed temporary files here";
  WriteBytes(dir / "P.TRK", "old\r\n");
  for (const int sig : {SIGTERM, SIGUSR1, SIGPIPE, SIGALRM, SIGRTMIN + 1}) {
    Pipe ready, go;
    const pid_t pid = StartWriter(dir / "P.TRK", way, ready.fds[1], go.fds[0], true);
    ASSERT_GT(pid, 0);
    char state = 0;
    ASSERT_EQ(::read(ready.fds[0], &state, 1), 1);
    ASSERT_EQ(state, 'w') << "the child could not write";
    ::kill(pid, sig);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << ": " << status;
    EXPECT_EQ(ReadBytes(dir / "P.TRK"), "old\r\n");
    EXPECT_EQ(Names(dir.path), std::set<std::string>{"P.TRK"}) << sig;
  }
}

TEST(TemporaryFiles, OnlyStaleFilesOfOursAreRemoved) {
  ScratchDir dir;
  WriteBytes(dir / "P.TRK", "old\r\n");
  const std::set<std::string> removed = {".tarkino-Ab3xY9", ".tarkino-000000", ".tarkino-ZZZZZZ"};
  for (const std::string& n : removed) WriteBytes(dir / n, "half a save");
  std::set<std::string> kept = {"P.TRK", ".tarkino-abc", ".tarkino-ABCDEFG", "tarkino-ABCDEF", ".tarkino-AB_DEF",
                                ".Tarkino-ABCDEF", ".tarkino-ABCDE\xc3\xb1", "x.tarkino-ABCDEF"};
  for (const std::string& n : kept) {
    if (n != "P.TRK") WriteBytes(dir / n, "not ours");
  }
  fs::create_directory(dir / ".tarkino-DIR000");
  kept.insert(".tarkino-DIR000");
  fs::create_symlink(dir / "P.TRK", dir / ".tarkino-LINK00");
  kept.insert(".tarkino-LINK00");
  ASSERT_EQ(::mkfifo((dir / ".tarkino-FIFO00").c_str(), 0600), 0);
  kept.insert(".tarkino-FIFO00");
  if (geteuid() == 0) {
    WriteBytes(dir / ".tarkino-OTHER0", "another user's");
    ASSERT_EQ(::chown((dir / ".tarkino-OTHER0").c_str(), 65534, 65534), 0);
    kept.insert(".tarkino-OTHER0");
  }
  // One held by a process: a descriptor with the lock a writer takes.
  WriteBytes(dir / ".tarkino-HELD00", "being written");
  kept.insert(".tarkino-HELD00");
  Pipe ready, go;
  const pid_t holder = fork();
  if (holder == 0) {
    const int fd = ::open((dir / ".tarkino-HELD00").c_str(), O_RDWR);
    const bool locked = fd >= 0 && ::flock(fd, LOCK_EX) == 0;
    if (::write(ready.fds[1], locked ? "l" : "x", 1) != 1) _exit(3);
    char c;
    (void)!::read(go.fds[0], &c, 1);
    _exit(0);
  }
  ASSERT_GT(holder, 0);
  char state = 0;
  ASSERT_EQ(::read(ready.fds[0], &state, 1), 1);
  ASSERT_EQ(state, 'l');

  for (const Way way : {Way::Unnamed, Way::Named}) {
    UseWay(way);
    EXPECT_EQ(Save(dir / "P.TRK", {"nuevo"}), platform::kIoOk) << WayName(way);
    platform::ClearFaults();
    EXPECT_EQ(Names(dir.path), kept) << WayName(way);
    for (const std::string& n : removed) WriteBytes(dir / n, "half a save");
  }
  ASSERT_EQ(::write(go.fds[1], "g", 1), 1);
  ASSERT_EQ(::waitpid(holder, nullptr, 0), holder);
  EXPECT_EQ(ReadBytes(dir / "P.TRK"), "nuevo\r\n");
  EXPECT_EQ(ReadBytes(dir / "tarkino-ABCDEF"), "not ours");
  // Once its writer is gone, the held one is stale too.
  platform::ClearFaults();
  ASSERT_EQ(Save(dir / "P.TRK", {"otra vez"}), platform::kIoOk);
  EXPECT_EQ(Names(dir.path).count(".tarkino-HELD00"), 0u);
}

// Every operation of a replacement made to fail, in each way, with stale files beside it:
// the old file stays whole and no temporary file of the save is left.
TEST(TemporaryFiles, EveryFaultInEitherWayLeavesNoTemporary) {
  const int errors[] = {ENOSPC, EIO, EACCES, EROFS};
  for (const Way way : {Way::Unnamed, Way::Named}) {
    for (int kind = 0; kind <= 4; ++kind) {
      for (uint64_t n = 1;; ++n) {
        SCOPED_TRACE(std::string(WayName(way)) + " kind " + std::to_string(kind) + " fault at " + std::to_string(n));
        ScratchDir dir;
        WriteBytes(dir / "p.trk", "old\r\n");
        WriteBytes(dir / ".tarkino-STALE0", "left by a kill");
        platform::FaultPlan plan;
        plan.failAt = n;
        plan.unnamedRefused = way == Way::Named;
        if (kind == 4) plan.kind = platform::FaultKind::ShortWrite;
        else plan.error = errors[kind];
        platform::SetFaultPlan(plan);
        const platform::IoResult r = Save(dir / "p.trk", {"nuevo texto", "de dos lineas"});
        const bool triggered = platform::FaultTriggered();
        platform::ClearFaults();
        const std::set<std::string> names = Names(dir.path);
        EXPECT_EQ(names.size(), names.count(".tarkino-STALE0") + 1);
        if (!triggered) {
          EXPECT_EQ(r, platform::kIoOk);
          EXPECT_EQ(ReadBytes(dir / "p.trk"), "nuevo texto\r\nde dos lineas\r\n");
          EXPECT_EQ(names, std::set<std::string>{"p.trk"});
          break;
        }
        EXPECT_NE(r, platform::kIoOk);
        EXPECT_EQ(ReadBytes(dir / "p.trk"), "old\r\n");
      }
    }
  }
}

}  // namespace
