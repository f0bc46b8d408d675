// The tools under a lab's limits and with hostile inputs: a file-size limit is a full disk,
// a memory limit ends with a message, and a label defined beyond memory is said to lie outside it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/test_dir.h"

namespace {

namespace fs = std::filesystem;

struct Ended {
  int exitCode = -1;  // -1: by a signal
  int signal = 0;
  std::string err;
};

struct Limits {
  rlim_t fileBytes = RLIM_INFINITY;
  rlim_t memoryBytes = RLIM_INFINITY;
};

// Runs `tool` in `dir` with the limits, its standard output into `out` (a file of `dir`) or
// /dev/null, its standard error read back.
Ended RunLimited(const char* tool, const std::vector<std::string>& arguments, const fs::path& dir,
                 const Limits& limits, const char* out = nullptr) {
  int err[2];
  if (pipe(err) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(err[0]);
    dup2(err[1], 2);
    if (chdir(dir.c_str()) != 0) _exit(120);
    const int o = out ? open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644) : open("/dev/null", O_WRONLY);
    dup2(o, 1);
    const rlimit file{limits.fileBytes, limits.fileBytes}, memory{limits.memoryBytes, limits.memoryBytes};
    setrlimit(RLIMIT_FSIZE, &file);
    setrlimit(RLIMIT_AS, &memory);
    std::vector<char*> argv{const_cast<char*>(tool)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(tool, argv.data());
    _exit(127);
  }
  close(err[1]);
  Ended e;
  char buf[4096];
  ssize_t n;
  while ((n = read(err[0], buf, sizeof buf)) > 0) e.err.append(buf, static_cast<size_t>(n));
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) e.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
  return e;
}

std::set<std::string> Entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// A program of `words` words: its link map is five bytes a line.
std::string LongProgram(int words) {
  std::string text;
  for (int i = 0; i < words; ++i) text += "        CLR\r\n";
  return text + "        HALT\r\n        END\r\n";
}

constexpr const char* kDiskFull = "*** ERROR FATAL *** : Disco lleno.";

class ToolLimits : public ::testing::Test {
 protected:
  testing_support::ScratchDir dir;
};

// 1024 bytes of file at most: a link map of 300 lines, a report of 512 words and a merged
// report are all larger. Each tool ends with the full disk's message and exit code 3, and
// nothing it was writing is left, named or hidden.
TEST_F(ToolLimits, AFileSizeLimitIsAFullDisk) {
  const Limits small{1024, RLIM_INFINITY};
  testing_support::WriteBytes(dir.path / "BIG.TRK", LongProgram(300));
  Ended e = RunLimited(TARKINO_ASM_TOOL, {"BIG"}, dir.path, small);
  EXPECT_EQ(e.signal, 0) << "ended by a signal";
  EXPECT_EQ(e.exitCode, 3);
  EXPECT_NE(e.err.find(kDiskFull), std::string::npos) << e.err;
  EXPECT_EQ(Entries(dir.path), (std::set<std::string>{"BIG.TRK"}));

  testing_support::WriteBytes(dir.path / "S.TRK", "        HALT\r\n        END\r\n");
  ASSERT_EQ(RunLimited(TARKINO_ASM_TOOL, {"S"}, dir.path, {}).exitCode, 0);
  e = RunLimited(TARKINO_RUN_TOOL, {"S", "--dump", "0-511"}, dir.path, small, "report.txt");
  EXPECT_EQ(e.signal, 0) << "ended by a signal";
  EXPECT_EQ(e.exitCode, 3);
  EXPECT_NE(e.err.find(kDiskFull), std::string::npos) << e.err;

  // A report of 40 students, as tarkino-grade writes it, to merge.
  std::vector<std::string> graded{"--csv", "a.csv", "S.CAS"};
  for (int i = 0; i < 40; ++i) {
    const std::string folder = "clase/alumno" + std::to_string(i);
    fs::create_directories(dir.path / folder);
    testing_support::WriteBytes(dir.path / folder / "S.TRK", "        HALT\r\n        END\r\n");
    graded.push_back(folder);
  }
  testing_support::WriteBytes(dir.path / "S.CAS", "programa S\npasos 100\ncaso \"x\" espera A=0\n");
  ASSERT_EQ(RunLimited(TARKINO_GRADE_TOOL, graded, dir.path, {}).exitCode, 0);
  ASSERT_GT(fs::file_size(dir.path / "a.csv"), 1024u);
  for (const bool toFile : {false, true}) {
    SCOPED_TRACE(toFile ? "--csv" : "standard output");
    const auto before = Entries(dir.path);
    e = toFile ? RunLimited(TARKINO_GRADE_TOOL, {"--merge", "--csv", "all.csv", "a.csv"}, dir.path, small)
               : RunLimited(TARKINO_GRADE_TOOL, {"--merge", "a.csv"}, dir.path, small, "all.csv");
    EXPECT_EQ(e.signal, 0) << "ended by a signal";
    EXPECT_EQ(e.exitCode, 3);
    EXPECT_NE(e.err.find("Disco lleno"), std::string::npos) << e.err;
    if (toFile) {
      EXPECT_EQ(Entries(dir.path), before) << "nothing left of the report";
    }
    fs::remove(dir.path / "all.csv");
  }
}

// A cases file of a million cases under a memory limit of 100 to 400 MB: a clear message and
// exit code 3, never an abort.
TEST_F(ToolLimits, AMemoryLimitEndsWithAMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's shadow memory does not fit under a memory limit";
#else
  fs::create_directory(dir.path / "ana");
  testing_support::WriteBytes(dir.path / "ana" / "S.TRK", "X       DATA 0\r\n        HALT\r\n        END\r\n");
  std::string cases = "programa S\n";
  for (int i = 0; i < 1000000; ++i) cases += "caso \"c" + std::to_string(i) + "\" X=1 espera X=1\n";
  testing_support::WriteBytes(dir.path / "casos.txt", cases);
  for (const rlim_t megabytes : {100, 200, 400}) {
    SCOPED_TRACE(std::to_string(megabytes) + " MB");
    const Ended e = RunLimited(TARKINO_GRADE_TOOL, {"-j", "2", "casos.txt", "ana"}, dir.path,
                               {RLIM_INFINITY, megabytes << 20});
    EXPECT_EQ(e.signal, 0) << "ended by a signal: " << e.err;
    EXPECT_EQ(e.exitCode, 3) << e.err;
    EXPECT_EQ(e.err.rfind("tarkino-grade: ", 0), 0u) << e.err;
    EXPECT_EQ(e.err.find("bad_alloc"), std::string::npos) << e.err;
  }
#endif
}

// A label that EQU defines beyond memory lies outside memory; it is not missing.
TEST_F(ToolLimits, ALabelBeyondMemoryIsSaidToLieOutsideIt) {
  fs::create_directory(dir.path / "ana");
  const std::string source = "BIG     EQU  4000\r\nX       DATA 0\r\n        HALT\r\n        END\r\n";
  testing_support::WriteBytes(dir.path / "P.TRK", source);
  testing_support::WriteBytes(dir.path / "ana" / "P.TRK", source);
  ASSERT_EQ(RunLimited(TARKINO_ASM_TOOL, {"P"}, dir.path, {}).exitCode, 0);
  struct Case {
    std::vector<std::string> arguments;
    std::string said;
  } cases[] = {
      {{"P", "--dump", "BIG"}, "tarkino-run: BIG queda fuera de la memoria (0-511)\n"},
      {{"P", "--set", "BIG=1"}, "tarkino-run: BIG queda fuera de la memoria (0-511)\n"},
      {{"P", "--dump", "NADA"}, "tarkino-run: la etiqueta NADA no está definida en P.TRK\n"},
  };
  for (const Case& c : cases) {
    const Ended e = RunLimited(TARKINO_RUN_TOOL, c.arguments, dir.path, {});
    EXPECT_EQ(e.exitCode, 2);
    EXPECT_EQ(e.err.substr(0, e.err.find('\n') + 1), c.said);
  }
  testing_support::WriteBytes(dir.path / "casos.txt", "programa P\ncaso \"uno\" X=1 espera BIG=1\n");
  const Ended e = RunLimited(TARKINO_GRADE_TOOL, {"--csv", "notas.csv", "casos.txt", "ana"}, dir.path, {});
  const std::string report = testing_support::ReadBytes(dir.path / "notas.csv");
  EXPECT_NE(report.find("fuera de la memoria: BIG"), std::string::npos) << report;
  EXPECT_EQ(report.find("falta la etiqueta"), std::string::npos) << report;
}

}  // namespace
