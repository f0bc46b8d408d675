// The fault sweep: for each command that reads or writes files (the editor's load, F2, the
// save on leaving, F3 with and without errors, F1, and the simulator's load), the 1st, 2nd,
// 3rd ... file operation fails, once or from then on, with each kind of fault, until a run
// meets no fault. Every run that meets one shows exactly one error box; the source on disk
// is always the old text or the new one, whole; no temporary file is ever left behind.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <tuple>
#include <cctype>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "assembler/assembler.h"
#include "formats/source_text.h"
#include "console/execution_menu.h"
#include "console/panels.h"
#include "editor/editor.h"
#include "machine/machine.h"
#include "platform/model/console.h"
#include "tests/doubles/fault_plan.h"
#include "platform/system/files.h"
#include "tests/doubles/headless.h"
#include "platform/system/process.h"
#include "platform/system/rescue.h"
#include "program/program_files.h"
#include "program/program_name.h"
#include "tests/platform/test_dir.h"

namespace {

namespace fs = std::filesystem;

std::string Ext(uint8_t scan) { return platform::ExtendedKey(scan); }
const std::string kF1 = Ext(platform::scan::kF1), kF2 = Ext(platform::scan::kF2), kF3 = Ext(platform::scan::kF3);
// The key for an error box; the editor and the name prompt ignore it when there is none.
const std::string kBoxKey = "\x01";

// The assembly of base.TRK as the editor's F3 runs it after its save, and its errors.
std::vector<assembler::ErrorEntry> gErrors;
platform::IoResult AssembleProgram(const std::string& base) { return editor::AssembleFiles(base, gErrors); }

std::string CrLf(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

const std::vector<std::string> kOldProgram = {"; viejo", "        LD   /X", "        ADD  /X", "        HALT",
                                              "X       DATA 21", "        END"};

enum class Entry { Editor, MainLoop };

struct Scenario {
  const char* name;
  Entry entry;
  std::string keys;
  bool assembledBefore;  // an .OBJ and .LNK of the old text lie beside it
  // Its times all one whole second, so that the simulator's load decides by content.
  bool oneSecond = false;
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

const Scenario kScenarios[] = {
    {"load and F2", Entry::Editor, "; nuevo\r" + kF2 + kBoxKey + "\x1bn", false},
    {"save on leaving", Entry::Editor, "; nuevo\r\x1bs" + kBoxKey + "\x1bn", false},
    // After the assembly the text is read back: a box of its own where that fails.
    {"F3 without errors", Entry::Editor, "; nuevo\r" + kF3 + kBoxKey + "\x1b" + kBoxKey + "\x1bn", true},
    {"F3 with errors", Entry::Editor, "        SUB  /X\r" + kF3 + kBoxKey + "\r" + kBoxKey + "\x1bn", true},
    {"F1", Entry::Editor, kF1 + kBoxKey + "\x1bn", false},
    // A no to the save question over changes keeps them as a rescue, beside the source.
    {"no on leaving keeps a copy", Entry::Editor, "; nuevo\r" + kF2 + kBoxKey + "; mas\r\x1bn", false},
    // After a failed save, the text under another name: O, the name, and the key for the
    // box that says where it went. Without a fault the same keys are typed into the text.
    {"failed save to another name", Entry::Editor, "; nuevo\r" + kF2 + "OQ\r" + kBoxKey + "\x1bn", false},
    {"simulator load", Entry::MainLoop, "P\r" + kBoxKey + "S", true},
    {"simulator load within one second", Entry::MainLoop, "P\r" + kBoxKey + "S", true, true},
};

struct FaultKindCase {
  const char* name;
  platform::FaultKind kind;
  int error;
};
const FaultKindCase kKinds[] = {
    {"ENOSPC", platform::FaultKind::Errno, ENOSPC}, {"EIO", platform::FaultKind::Errno, EIO},
    {"EACCES", platform::FaultKind::Errno, EACCES}, {"EROFS", platform::FaultKind::Errno, EROFS},
    {"short write", platform::FaultKind::ShortWrite, 0},
};

// ---- the child that runs one command under one plan ----

struct Report {
  int boxes = 0;
  int triggered = 0;
  unsigned long long operations = 0;
};

struct ChildState {
  int reportFd = -1;
  bool boxShownAtLastRead = false;
  Report report;
};
ChildState gChild;

bool BoxOnScreen() {
  for (int row = 1; row <= platform::kRows; ++row) {
    // The fatal box, or the editor's box for a save or print that failed.
    const std::string text = platform::RowText(row);
    if (text.find("*** ERROR FATAL ***") != std::string::npos) return true;
    if (text.find("El texto sigue en el editor.") != std::string::npos) return true;
  }
  return false;
}

uint8_t (*gHeadlessReadKey)() = nullptr;

// A box counts once, at the first key read that shows it.
uint8_t CountingReadKey() {
  const bool shown = BoxOnScreen();
  if (shown && !gChild.boxShownAtLastRead) ++gChild.report.boxes;
  gChild.boxShownAtLastRead = shown;
  return gHeadlessReadKey();
}

void SendReport() {
  gChild.report.triggered = platform::FaultTriggered() ? 1 : 0;
  gChild.report.operations = platform::FileOperationCount();
  char line[96];
  const int n = std::snprintf(line, sizeof line, "%d %d %llu\n", gChild.report.boxes, gChild.report.triggered,
                              gChild.report.operations);
  [[maybe_unused]] const ssize_t w = write(gChild.reportFd, line, static_cast<size_t>(n));
}

[[noreturn]] void RunScenarioInChild(const Scenario& sc, const platform::FaultPlan& plan) {
  platform::ResetConsole();
  platform::UseHeadless();
  platform::ConsoleBackend backend = platform::HeadlessBackend();
  gHeadlessReadKey = backend.readKey;
  backend.readKey = CountingReadKey;
  platform::SetConsoleBackend(backend);
  platform::AddShutdownHook(SendReport);
  platform::HeadlessKeys(sc.keys);
  platform::SetFaultPlan(plan);
  // The child ends through EndProgram, so the session outlives every fatal error.
  app::Session session;
  if (sc.entry == Entry::Editor) {
    session.program.ProgramName = "P";
    session.program.flags.SourceExists = true;
    editor::RunEditor(session.program);
  } else {
    app::MainLoop(session);
  }
  platform::EndProgram(0);
}

struct Outcome {
  bool reported = false;
  int exitCode = -1;  // -1: ended by a signal
  Report report;
};

Outcome RunScenario(const Scenario& sc, const platform::FaultPlan& plan) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    gChild.reportFd = fds[1];
    RunScenarioInChild(sc, plan);
  }
  close(fds[1]);
  std::string text;
  char buf[128];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  Outcome o;
  o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  o.reported = std::sscanf(text.c_str(), "%d %d %llu", &o.report.boxes, &o.report.triggered,
                           &o.report.operations) == 3;
  return o;
}

// ---- the files on disk ----

std::optional<std::string> Contents(const fs::path& p) {
  if (!fs::exists(p)) return std::nullopt;
  return testing_support::ReadBytes(p);
}

struct Files {
  std::optional<std::string> source, object, link;
  bool operator==(const Files&) const = default;
};

Files Snapshot(const fs::path& dir) { return {Contents(dir / "P.TRK"), Contents(dir / "P.OBJ"), Contents(dir / "P.LNK")}; }

// The copies a command may leave of the editor's text: rescues and a save under another name.
bool IsCopyOfTheText(const std::string& name) {
  return name == "Q.TRK" || name == "P.SAV" || (name.size() == 5 && name.rfind("P.S", 0) == 0);
}

// Files beside the program's three that are not copies of the text.
std::vector<std::string> Strays(const fs::path& dir) {
  static const std::set<std::string> known = {"P.TRK", "P.OBJ", "P.LNK"};
  std::vector<std::string> strays;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (!known.count(name) && !IsCopyOfTheText(name)) strays.push_back(name);
  }
  return strays;
}

// The copies of the text, name and contents.
std::vector<std::pair<std::string, std::string>> Copies(const fs::path& dir) {
  std::vector<std::pair<std::string, std::string>> copies;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (IsCopyOfTheText(name)) copies.emplace_back(name, testing_support::ReadBytes(e.path()));
  }
  return copies;
}

std::string Describe(const std::optional<std::string>& f) {
  return f ? std::to_string(f->size()) + " bytes" : std::string("none");
}

// ---- the sweep ----

struct Totals {
  uint64_t cases = 0, faulted = 0, boxes = 0, sourcesLost = 0, partialDerived = 0;
};
Totals gTotals;

class FaultSweep : public ::testing::TestWithParam<Scenario> {
 protected:
  void SetUp() override {
    previous = fs::current_path();
    fs::current_path(dir.path);
    // A spooler that keeps the job, so that a print meets no failure of its own.
    testing_support::WriteBytes(bin.path / "lp", "#!/bin/sh\ncat > \"$(dirname \"$0\")/job\"\n");
    chmod((bin / "lp").c_str(), 0755);
    oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin.path.string() + ":" + oldPath).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", oldPath.c_str(), 1);
    fs::current_path(previous);
  }

  // The files before the command: the old text, and its assembly where the scenario has one.
  void Prepare() {
    for (const auto& e : fs::directory_iterator(dir.path)) fs::remove_all(e.path());
    testing_support::WriteBytes(dir.path / "P.TRK", CrLf(kOldProgram));
    if (GetParam().assembledBefore) {
      platform::ClearFaults();
      ASSERT_EQ(AssembleProgram("P"), platform::kIoOk);
      ASSERT_TRUE(gErrors.empty());
      // The same times in every run, so that each run makes the same file operations.
      const timespec saved[2] = {{1700000000, 0}, {1700000000, 0}};
      const timespec assembled[2] = {{GetParam().oneSecond ? 1700000000 : 1700000001, 0},
                                     {GetParam().oneSecond ? 1700000000 : 1700000001, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, (dir.path / "P.TRK").c_str(), saved, 0), 0);
      for (const char* name : {"P.LNK", "P.OBJ"}) {
        ASSERT_EQ(utimensat(AT_FDCWD, (dir.path / name).c_str(), assembled, 0), 0);
      }
    }
  }

  testing_support::ScratchDir dir, bin;
  fs::path previous;
  std::string oldPath;
};

TEST_P(FaultSweep, OneBoxAndTheOldOrNewSourceWhole) {
  const Scenario& sc = GetParam();
  Prepare();
  const Files before = Snapshot(dir.path);
  const Outcome clean = RunScenario(sc, {});
  ASSERT_TRUE(clean.reported) << "the command did not end normally";
  ASSERT_EQ(clean.exitCode, 0);
  ASSERT_EQ(clean.report.boxes, 0);
  const Files after = Snapshot(dir.path);
  ASSERT_TRUE(Strays(dir.path).empty());
  if (sc.entry == Entry::Editor && sc.keys.find('\r') < sc.keys.find(kBoxKey)) {
    ASSERT_NE(after.source, before.source) << "the command saves a new text";
  }
  if (sc.keys.rfind(kF1, 0) == 0) {
    EXPECT_EQ(testing_support::ReadBytes(bin.path / "job"), CrLf(kOldProgram)) << "the job went to the spooler";
  }
  // A copy is whole when it is a text the editor held: the new one, or one of the clean run.
  std::set<std::string> wholeCopies;
  if (after.source) wholeCopies.insert(*after.source);
  for (const auto& [name, bytes] : Copies(dir.path)) wholeCopies.insert(bytes);
  const uint64_t operations = clean.report.operations;
  ASSERT_GT(operations, 2u);
  // A link map that pass 1 wrote whole for the new text may stay when a later step fails
  // (the deletion after errors, for one): whole, it is no partial file.
  std::optional<std::string> passOneLink;
  if (after.source) {
    testing_support::ScratchDir side;
    testing_support::WriteBytes(side.path / "P.TRK", *after.source);
    platform::ClearFaults();
    std::vector<std::string> lines;
    if (formats::ReadStatementLines((side.path / "P.TRK").string(), assembler::kLineKeep, lines) == platform::kIoOk) {
      std::string bytes;
      for (const formats::LinkRecord& r : assembler::Assemble(lines).LinkMap) {
        const auto record = formats::EncodeLinkRecord(r);
        bytes.append(record.begin(), record.end());
      }
      passOneLink = bytes;
    }
  }

  for (const FaultKindCase& kind : kKinds) {
    for (const bool persistent : {false, true}) {
      uint64_t failAt = 1;
      for (;; ++failAt) {
        SCOPED_TRACE(std::string(kind.name) + (persistent ? " from operation " : " at operation ") +
                     std::to_string(failAt));
        Prepare();
        const Outcome o = RunScenario(sc, {failAt, kind.kind, kind.error, persistent});
        ++gTotals.cases;
        ASSERT_TRUE(o.reported) << "ended by signal or without its report (exit " << o.exitCode << ")";
        const Files now = Snapshot(dir.path);
        EXPECT_TRUE(Strays(dir.path).empty()) << "left behind: " << Strays(dir.path).front();
        const bool sourceWhole = now.source == before.source || now.source == after.source;
        if (!sourceWhole) ++gTotals.sourcesLost;
        EXPECT_TRUE(sourceWhole) << "the source is neither the old text nor the new one: " << Describe(now.source);
        for (const auto& [name, bytes] : Copies(dir.path)) {
          // A text the editor held: one of the clean run's, or the new text with what the keys
          // after a box typed into it, its last line ended.
          const std::string first = after.source ? after.source->substr(0, after.source->find('\n') + 1) : "";
          const bool whole = wholeCopies.count(bytes) > 0 ||
                             (!first.empty() && bytes.rfind(first, 0) == 0 && bytes.size() >= 2 &&
                              bytes.compare(bytes.size() - 2, 2, "\r\n") == 0);
          if (!whole) ++gTotals.partialDerived;
          EXPECT_TRUE(whole) << name << " is no whole copy of the text: " << Describe(bytes);
        }
        for (const auto& [was, is, name] : {std::tuple{&before.object, &now.object, "P.OBJ"},
                                            std::tuple{&before.link, &now.link, "P.LNK"}}) {
          const auto& done = std::string(name) == "P.OBJ" ? after.object : after.link;
          const bool partial = *is && *is != *was && *is != done &&
                               !(std::string(name) == "P.LNK" && *is == passOneLink);
          if (partial) ++gTotals.partialDerived;
          EXPECT_FALSE(partial) << name << " is neither the earlier file nor the new one: " << Describe(*is);
        }
        if (!o.report.triggered) {
          EXPECT_EQ(o.exitCode, 0);
          EXPECT_EQ(o.report.boxes, 0);
          EXPECT_EQ(now, after) << "a run without a fault ends as the clean one";
          break;
        }
        ++gTotals.faulted;
        gTotals.boxes += static_cast<uint64_t>(o.report.boxes);
        EXPECT_EQ(o.report.boxes, 1) << "exactly one error box";
        EXPECT_TRUE(o.exitCode == 0 || o.exitCode == 1) << "exit " << o.exitCode;
        if (o.exitCode == 0 && sc.entry == Entry::Editor && sc.keys.find(kF3) == std::string::npos) {
          // A failed save or print: editing went on, and the source was not replaced.
          EXPECT_EQ(now.source, before.source);
        }
        ASSERT_LT(failAt, operations + 2) << "faults keep coming past the command's operations";
      }
      EXPECT_GE(failAt, operations + 1) << "every operation of the clean run was tried";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, FaultSweep, ::testing::ValuesIn(kScenarios), [](const auto& info) {
  std::string n = info.param.name;
  for (char& c : n) if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
});

// After an assembly that a fault ended, the next start of the program still opens it: it
// simulates a whole object image and link map, or offers the editor when there are none:
// a fault in the middle of writing them never leaves them partial.
TEST(FaultSweepAfterwards, TheNextStartOpensTheProgramAfterAFailedAssembly) {
  testing_support::ScratchDir dir;
  const fs::path previous = fs::current_path();
  fs::current_path(dir.path);
  const Scenario& assemble = kScenarios[2];
  // Simulated: the key after the box leaves with Salir. Not assembled (the new text is newer
  // than what is left): the editor, left unsaved, then no to both questions, twice.
  const Scenario nextStart{"next start", Entry::MainLoop, "P\r" + kBoxKey + "s" + kBoxKey + "\x1bnnnnn", false};
  for (uint64_t failAt = 1; failAt < 200; ++failAt) {
    SCOPED_TRACE("disk full at operation " + std::to_string(failAt));
    testing_support::WriteBytes(dir.path / "P.TRK", CrLf(kOldProgram));
    platform::ClearFaults();
    ASSERT_EQ(AssembleProgram("P"), platform::kIoOk);
    const Outcome failed = RunScenario(assemble, {failAt, platform::FaultKind::ShortWrite, 0, false});
    if (!failed.report.triggered) break;
    // The copy the no on leaving kept would be offered first; this start is about the image.
    for (const auto& [name, bytes] : Copies(dir.path)) fs::remove(dir.path / name);
    const Outcome next = RunScenario(nextStart, {});
    EXPECT_EQ(next.exitCode, 0);
    EXPECT_EQ(next.report.boxes, 0) << "P.OBJ " << Describe(Contents(dir.path / "P.OBJ")) << ", P.LNK "
                                    << Describe(Contents(dir.path / "P.LNK"));
  }
  fs::current_path(previous);
}

// The pair of link map and object image: whatever operation of an assembly of a new text
// fails, in every way, the image left on disk is never the old one beside the new link map,
// and what the main loop counts as assembled is the new text's own assembly.
TEST(FaultSweepPair, NoFaultLeavesAnImageOfAnotherLinkMap) {
  testing_support::ScratchDir dir;
  const fs::path previous = fs::current_path();
  fs::current_path(dir.path);
  const std::vector<std::string> kNewProgram = {"; nuevo", "        CLR", "        DEC", "        HALT", "        END"};
  // The new text's own files, from a clean assembly.
  testing_support::WriteBytes(dir.path / "N.TRK", CrLf(kNewProgram));
  ASSERT_EQ(AssembleProgram("N"), platform::kIoOk);
  const Files fresh{{}, Contents(dir.path / "N.OBJ"), Contents(dir.path / "N.LNK")};
  int swept = 0, withoutImage = 0;
  for (const FaultKindCase& kind : kKinds) {
    for (uint64_t failAt = 1; failAt < 200; ++failAt) {
      SCOPED_TRACE(std::string(kind.name) + " at operation " + std::to_string(failAt));
      testing_support::WriteBytes(dir.path / "P.TRK", CrLf(kOldProgram));
      platform::ClearFaults();
      ASSERT_EQ(AssembleProgram("P"), platform::kIoOk);
      const Files old{{}, Contents(dir.path / "P.OBJ"), Contents(dir.path / "P.LNK")};
      // The old assembly a while ago, as a student's would be: not within one tick of the
      // clock of the new save.
      for (const char* name : {"P.TRK", "P.LNK", "P.OBJ"}) {
        const timespec earlier[2] = {{1000, 0}, {1000, 0}};
        utimensat(AT_FDCWD, name, earlier, 0);
      }
      testing_support::WriteBytes(dir.path / "P.TRK", CrLf(kNewProgram));
      platform::SetFaultPlan({failAt, kind.kind, kind.error, false});
      const platform::IoResult r = AssembleProgram("P");
      const bool triggered = platform::FaultTriggered();
      platform::ClearFaults();
      if (!triggered) break;
      ++swept;
      const Files now{{}, Contents(dir.path / "P.OBJ"), Contents(dir.path / "P.LNK")};
      if (now.object == old.object) {
        EXPECT_EQ(now.link, old.link) << "the old image beside another link map";
      } else if (now.object) {
        EXPECT_EQ(now.object, fresh.object) << "an image that is neither the old nor the new one";
        EXPECT_EQ(now.link, fresh.link);
      } else {
        ++withoutImage;
      }
      program::Program checked;
      checked.ProgramName = "P";
      ASSERT_EQ(program::CheckAssembled(checked), platform::kIoOk);
      if (checked.flags.IsAssembled) {
        EXPECT_EQ(now.object, fresh.object) << "counted as assembled with another program's image (result "
                                            << int{r} << ")";
        EXPECT_EQ(now.link, fresh.link);
      }
    }
  }
  EXPECT_GT(swept, 40) << "the sweep reached few operations";
  EXPECT_GT(withoutImage, 0) << "no fault came after the old image went";
  fs::current_path(previous);
}

// The rescue under a file size limit (a disk that fills up while it writes): for every limit
// the text is written whole beside the source, or whole in the state folder, or nowhere;
// never a partial rescue, never over an earlier one.
TEST(FaultSweepRescue, EveryLimitLeavesTheTextWholeOrNoFile) {
  testing_support::ScratchDir dir;
  const fs::path state = dir.path / "state";
  setenv("XDG_STATE_HOME", state.c_str(), 1);
  std::vector<std::string> lines;
  for (int i = 0; i < 3000; ++i) lines.push_back("        ADD  /X        ; linea " + std::to_string(i));
  const std::string whole = CrLf(lines);
  testing_support::WriteBytes(dir.path / "P.SAV", "anterior\r\n");
  int besides = 0, inState = 0, nowhere = 0;
  for (rlim_t limit = 1; limit < whole.size() + 4096; limit += 7919) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    fs::remove_all(state);
    fs::remove(dir.path / "P.SA1");
    const pid_t child = fork();
    if (child == 0) {
      signal(SIGXFSZ, SIG_IGN);  // as the terminal backend does: the write fails as a value
      const rlimit r{limit, limit};
      setrlimit(RLIMIT_FSIZE, &r);
      platform::PrepareRescue((dir.path / "P").string());
      _exit(platform::WriteRescue(lines) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    const auto beside = Contents(dir.path / "P.SA1");
    const auto kept = Contents(state / "tarkino/P.SAV");
    EXPECT_EQ(Contents(dir.path / "P.SAV"), "anterior\r\n");
    if (WEXITSTATUS(status) == 0) {
      EXPECT_TRUE((beside == whole) != (kept == whole)) << "the text is whole in exactly one place";
    }
    if (beside) {
      EXPECT_EQ(beside, whole) << "a partial rescue beside the source";
    }
    if (kept) {
      EXPECT_EQ(kept, whole) << "a partial rescue in the state folder";
    }
    besides += beside ? 1 : 0;
    inState += kept ? 1 : 0;
    nowhere += !beside && !kept ? 1 : 0;
  }
  unsetenv("XDG_STATE_HOME");
  EXPECT_GT(nowhere, 0);
  EXPECT_GT(besides, 0);
}

// The count of the whole sweep, for the record.
class SweepSummary : public ::testing::Environment {
 public:
  void TearDown() override {
    if (gTotals.cases == 0) return;
    std::cout << "fault sweep: " << gTotals.cases << " cases, " << gTotals.faulted << " with a fault, "
              << gTotals.boxes << " error boxes, " << gTotals.sourcesLost << " sources lost; object images or link maps left partial: "
              << gTotals.partialDerived << "\n";
  }
};
const auto* const kSummary = ::testing::AddGlobalTestEnvironment(new SweepSummary);

}  // namespace
