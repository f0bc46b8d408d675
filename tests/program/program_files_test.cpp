// Program files: the name rule, the existence checks and the three loaders, with their
// failures through the fatal error box.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "platform/model/console.h"
#include "tests/doubles/fault_plan.h"
#include "platform/system/files.h"
#include "tests/doubles/headless.h"
#include "program/fatal_io.h"
#include "program/program_files.h"
#include "program/program_name.h"
#include "tests/platform/test_dir.h"

namespace {

using testing_support::ScratchDir;
using testing_support::WriteBytes;

std::string Word(uint16_t w) { return {static_cast<char>(w & 0xFF), static_cast<char>(w >> 8)}; }
std::string Link(uint16_t line, uint16_t address, uint8_t holds) {
  return Word(line) + Word(address) + std::string(1, static_cast<char>(holds));
}

// The program and machine the loaders work on, made afresh for each test.
struct Loaded {
  machine::MachineState machine;
  program::Program program;
};
Loaded gS;

void LoadObject() { program::LoadObjectImage(gS.program, gS.machine); }
void LoadMap() { program::LoadLinkMap(gS.program); }
void LoadListing() { program::LoadSourceListing(gS.program); }
void CheckAssembled() { program::CheckAssembled(gS.program); }

// Each test works in a fresh folder as the current directory, as the program does.
class ProgramFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path);
    gS = Loaded{};
    platform::ClearFaults();
    platform::ResetConsole();
    platform::UseHeadless();
    platform::HeadlessKeys("x");  // for a fatal error box
  }
  void TearDown() override {
    platform::ClearFaults();
    std::filesystem::current_path(previous_);
  }
  void Name(const std::string& typed) { gS.program.ProgramName = typed; }

  ScratchDir dir_;
  std::filesystem::path previous_;
};

TEST_F(ProgramFiles, NameRuleCutsAtTheDotAndTakesEightCharactersForTheFiles) {
  struct Case {
    const char* typed;
    const char* name;
    const char* source;
    const char* object;
    const char* link;
  };
  const Case cases[] = {
      {"prog.trk", "prog", "prog.TRK", "prog.OBJ", "prog.LNK"},
      {"PROG.X.Y", "PROG", "PROG.TRK", "PROG.OBJ", "PROG.LNK"},
      {"ABCDEFGHIJKL", "ABCDEFGHIJKL", "ABCDEFGH.TRK", "ABCDEFGH.OBJ", "ABCDEFGH.LNK"},
      {".hidden", "", ".TRK", ".OBJ", ".LNK"},
      {"Suma", "Suma", "Suma.TRK", "Suma.OBJ", "Suma.LNK"},
  };
  for (const Case& c : cases) {
    Name(c.typed);
    program::CheckSourceExists(gS.program);
    EXPECT_EQ(gS.program.ProgramName, c.name) << c.typed;
    EXPECT_EQ(program::SourceFileName(gS.program), c.source) << c.typed;
    EXPECT_EQ(program::ObjectFileName(gS.program), c.object) << c.typed;
    EXPECT_EQ(program::LinkFileName(gS.program), c.link) << c.typed;
  }
}

TEST_F(ProgramFiles, ChecksTellWhichFilesExist) {
  struct Case {
    const char* what;
    bool source, object, link;
    bool wantSource, wantAssembled;
  };
  const Case cases[] = {
      {"nothing", false, false, false, false, false},
      {"source only", true, false, false, true, false},
      {"object without link map", true, true, false, true, false},
      {"link map without object", true, false, true, true, false},
      {"all three", true, true, true, true, true},
  };
  for (const Case& c : cases) {
    for (const char* ext : {".TRK", ".OBJ", ".LNK"}) std::filesystem::remove(dir_ / (std::string("ABCDEFGH") + ext));
    if (c.source) WriteBytes(dir_ / "ABCDEFGH.TRK", "");
    if (c.link) WriteBytes(dir_ / "ABCDEFGH.LNK", "");
    if (c.object) WriteBytes(dir_ / "ABCDEFGH.OBJ", std::string(1024, '\0'));
    Name("ABCDEFGHIJKL.TRK");
    program::CheckSourceExists(gS.program);
    EXPECT_EQ(gS.program.flags.SourceExists, c.wantSource) << c.what;
    program::CheckAssembled(gS.program);
    EXPECT_EQ(gS.program.flags.IsAssembled, c.wantAssembled) << c.what;
  }
  // A directory that does not exist counts as absence, not as a failure.
  Name("nodir/P");
  program::CheckSourceExists(gS.program);
  EXPECT_FALSE(gS.program.flags.SourceExists);
}

TEST_F(ProgramFiles, ObjectImageFillsMemoryFromItsFirst512Words) {
  std::string image;
  for (uint16_t a = 0; a < 513; ++a) image += Word(static_cast<uint16_t>(a * 7 + (a == 3 ? 0xF000 : 0)));
  WriteBytes(dir_ / "P.OBJ", image);  // 513 words: a program that outgrew memory
  Name("P");
  gS.machine.CP = 77;
  gS.machine.Memory[0] = 1;
  program::LoadObjectImage(gS.program, gS.machine);
  const machine::MachineState& m = gS.machine;
  EXPECT_EQ(m.CP, 0);
  EXPECT_EQ(m.Memory[0], 0);
  EXPECT_EQ(m.Memory[1], 7);
  EXPECT_EQ(m.Memory[3], 0xF000 + 21);  // kept as stored, all 16 bits
  EXPECT_EQ(m.Memory[511], 511 * 7);
}

TEST_F(ProgramFiles, LinkMapLoadsWholeInFileOrder) {
  WriteBytes(dir_ / "P.LNK", Link(1, 0, 0) + Link(2, 0, 1) + Link(3, 1, 0));
  Name("P");
  program::LoadLinkMap(gS.program);
  const auto& map = gS.program.files.LinkMap;
  ASSERT_EQ(map.size(), 3u);
  EXPECT_EQ(map[1].LineNo, 2);
  EXPECT_EQ(map[1].Address, 0);
  EXPECT_EQ(map[1].HoldsWord, 1);
  EXPECT_EQ(map[2].LineNo, 3);
  EXPECT_EQ(map[2].Address, 1);

  // Longer than 65535 bytes: a source of more than 13107 lines.
  std::string big;
  for (uint16_t k = 1; k <= 14000; ++k) big += Link(k, static_cast<uint16_t>(k % 512), k % 2);
  WriteBytes(dir_ / "P.LNK", big);
  program::LoadLinkMap(gS.program);
  ASSERT_EQ(map.size(), 14000u);
  EXPECT_EQ(map.back().LineNo, 14000);
  EXPECT_EQ(map.back().Address, 14000 % 512);

  WriteBytes(dir_ / "P.LNK", "");
  program::LoadLinkMap(gS.program);
  EXPECT_TRUE(map.empty());
}

TEST_F(ProgramFiles, SourceListingKeepsFiftyCharactersOfEveryLine) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::string longLine(100, 'x');
  const Case cases[] = {
      {"empty file", "", {""}},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"lone CR and lone LF", "a\rb\nc", {"a", "b", "c"}},
      {"blank lines kept", "a\r\n\r\n\r\nb", {"a", "", "", "b"}},
      {"Ctrl-Z ends the text", "a\r\nb\x1a" "c\r\n", {"a", "b"}},
      {"long line cut", longLine + "\r\nz", {std::string(50, 'x'), "z"}},
      {"tab kept", "\tLD /3", {"\tLD /3"}},
  };
  for (const Case& c : cases) {
    WriteBytes(dir_ / "P.TRK", c.bytes);
    Name("P");
    program::LoadSourceListing(gS.program);
    EXPECT_EQ(gS.program.files.SourceListing, c.lines) << c.what;
  }
}

TEST_F(ProgramFiles, ReleaseGivesUpTheTablesOfTheRegisteredOwnersOnly) {
  WriteBytes(dir_ / "P.TRK", "a\r\nb");
  WriteBytes(dir_ / "P.LNK", Link(1, 0, 1));
  Name("P");
  program::LoadSourceListing(gS.program);
  program::LoadLinkMap(gS.program);
  const program::ReleaseFunction release = +[](void* owner) {
    program::ResetProgramFiles(*static_cast<program::ProgramFilesState*>(owner));
  };
  program::ProgramFilesState gone;  // an owner that took its release back
  gone.SourceListing = {"kept"};
  program::RegisterRelease(release, &gS.program.files);
  program::RegisterRelease(release, &gone);
  program::UnregisterRelease(&gone);
  program::ReleaseAllDynamicMemory();
  program::UnregisterRelease(&gS.program.files);
  EXPECT_TRUE(gS.program.files.SourceListing.empty());
  EXPECT_TRUE(gS.program.files.LinkMap.empty());
  EXPECT_EQ(gone.SourceListing, std::vector<std::string>{"kept"});
}

// Failures end the program with the fatal box and exit code 1.
struct FailureCase {
  const char* what;
  void (*load)();
  const char* objBytes;  // nullptr: no file
  size_t objLength;
  const char* lnkBytes;
  size_t lnkLength;
  uint64_t failAt;  // file operation to fail, 0 for none
  int error;
  const char* message;
};

void FailingLoad(const FailureCase& c, const ScratchDir& dir) {
  if (c.objBytes) WriteBytes(dir / "P.OBJ", std::string(c.objBytes, c.objLength));
  if (c.lnkBytes) WriteBytes(dir / "P.LNK", std::string(c.lnkBytes, c.lnkLength));
  WriteBytes(dir / "P.TRK", "a\r\n");
  platform::ConsoleBackend b = platform::HeadlessBackend();
  b.waitForKey = +[] { fprintf(stderr, "box:%s|", platform::RowText(13).c_str()); };
  platform::SetConsoleBackend(b);
  gS.program.ProgramName = "P";
  if (c.failAt != 0) platform::SetFaultPlan({c.failAt, platform::FaultKind::Errno, c.error, false});
  c.load();
  fprintf(stderr, "loaded|");
}

TEST_F(ProgramFiles, EveryFailureIsFatal) {
  static const char kFull[1024] = {};
  static const char kShort[1000] = {};
  static const char kSix[6] = {1, 0, 0, 0, 1, 2};
  const FailureCase cases[] = {
      {"short object image", LoadObject, kShort, sizeof kShort, nullptr, 0, 0, 0,
       "en acceso a perif"},
      {"no object image", LoadObject, nullptr, 0, nullptr, 0, 0, 0, "en acceso a perif"},
      {"object open denied", LoadObject, kFull, sizeof kFull, nullptr, 0, 1, EACCES,
       "Acceso a fichero denegado"},
      {"object read fails", LoadObject, kFull, sizeof kFull, nullptr, 0, 2, EIO,
       "en acceso a perif"},
      {"object close fails", LoadObject, kFull, sizeof kFull, nullptr, 0, 3, EIO,
       "en acceso a perif"},
      {"link map of 6 bytes", LoadMap, nullptr, 0, kSix, sizeof kSix, 0, 0,
       "en acceso a perif"},
      {"link map length fails", LoadMap, nullptr, 0, kSix, 5, 2, EIO, "en acceso a perif"},
      {"link map read fails", LoadMap, nullptr, 0, kSix, 5, 3, EMFILE,
       "Demasiados ficheros abiertos"},
      {"listing open fails", LoadListing, nullptr, 0, nullptr, 0, 1, EINVAL,
       "digo de acceso inv"},
      {"listing read fails", LoadListing, nullptr, 0, nullptr, 0, 2, EIO,
       "en acceso a perif"},
      {"probe fails otherwise than absent", CheckAssembled, kFull, sizeof kFull, nullptr,
       0, 1, EIO, "en acceso a perif"},
  };
  for (const FailureCase& c : cases) {
    EXPECT_EXIT(FailingLoad(c, dir_), ::testing::ExitedWithCode(1), std::string("box:.*") + c.message)
        << c.what;
  }
}

// A program whose files cannot be written still loads: the loaders only read. Root may
// write any file, so the check drops to an ordinary user first.
void LoadReadOnlyProgram(const ScratchDir& dir) {
  if (geteuid() == 0) {
    std::filesystem::permissions(dir.path, std::filesystem::perms::owner_all |
                                               std::filesystem::perms::group_read |
                                               std::filesystem::perms::group_exec |
                                               std::filesystem::perms::others_read |
                                               std::filesystem::perms::others_exec);
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
  }
  gS.program.ProgramName = "P";
  program::CheckSourceExists(gS.program);
  program::CheckAssembled(gS.program);
  if (!gS.program.flags.IsAssembled) _exit(4);
  program::LoadObjectImage(gS.program, gS.machine);
  program::LoadLinkMap(gS.program);
  program::LoadSourceListing(gS.program);
  fprintf(stderr, "loaded %d %zu %s|", gS.machine.Memory[0],
          gS.program.files.LinkMap.size(), gS.program.files.SourceListing[0].c_str());
  _exit(0);
}

// Whether this root may become user 65534 (not so where that user is not mapped into its
// user namespace, or it lacks the right to switch).
bool CanBecomeNobody() {
  const pid_t child = fork();
  if (child == 0) _exit(setgid(65534) == 0 && setuid(65534) == 0 ? 0 : 1);
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(ProgramFiles, FilesThatCannotBeWrittenLoad) {
  if (geteuid() == 0 && !CanBecomeNobody()) {
    GTEST_SKIP() << "root may write any file and cannot become user 65534 here to be refused";
  }
  WriteBytes(dir_ / "P.TRK", "HALT\r\n");
  WriteBytes(dir_ / "P.OBJ", Word(07000) + std::string(1022, '\0'));
  WriteBytes(dir_ / "P.LNK", Link(1, 0, 1));
  for (const char* f : {"P.TRK", "P.OBJ", "P.LNK"}) {
    std::filesystem::permissions(dir_ / f, std::filesystem::perms::owner_read |
                                               std::filesystem::perms::group_read |
                                               std::filesystem::perms::others_read);
  }
  EXPECT_EXIT(LoadReadOnlyProgram(dir_), ::testing::ExitedWithCode(0), "loaded 3584 1 HALT");
}

// The times of the three files tell whether the image and link map come from the text as it
// is: a save after the assembly (F2 without F3), or a new link map beside an older image, is
// not assembled. Equal times are fine: files written within one tick of the clock.
TEST_F(ProgramFiles, AnImageOlderThanItsTextIsNotAssembled) {
  const struct {
    const char* what;
    time_t source, link, object;
    bool assembled;
  } cases[] = {
      {"one assembly after the save", 100, 200, 300, true},
      {"all within one tick", 100, 100, 100, true},
      {"saved after the assembly", 400, 200, 300, false},
      {"saved between the link map and the image", 250, 200, 300, false},
      {"a new link map beside an older image", 100, 300, 200, false},
  };
  Name("P");
  for (const auto& c : cases) {
    WriteBytes(dir_ / "P.TRK", "HALT\r\n");
    WriteBytes(dir_ / "P.LNK", Link(1, 0, 1));
    WriteBytes(dir_ / "P.OBJ", std::string(1024, '\0'));
    for (const auto& [name, when] : {std::pair{"P.TRK", c.source}, {"P.LNK", c.link}, {"P.OBJ", c.object}}) {
      const timespec t[2] = {{when, 0}, {when, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, (dir_ / name).c_str(), t, 0), 0);
    }
    program::CheckAssembled(gS.program);
    EXPECT_EQ(gS.program.flags.IsAssembled, c.assembled) << c.what;
    EXPECT_FALSE(gS.program.files.ImageOlderThanText) << c.what << ": the folder can assemble it again";
  }
  // Nanoseconds count: one apart is newer.
  const timespec image[2] = {{500, 1}, {500, 1}}, text[2] = {{500, 2}, {500, 2}};
  utimensat(AT_FDCWD, (dir_ / "P.OBJ").c_str(), image, 0);
  utimensat(AT_FDCWD, (dir_ / "P.LNK").c_str(), image, 0);
  utimensat(AT_FDCWD, (dir_ / "P.TRK").c_str(), text, 0);
  program::CheckAssembled(gS.program);
  EXPECT_FALSE(gS.program.flags.IsAssembled);
}

// A link map no assembly could write, such as a sparse file of 100 GB, is refused as a read
// failure before anything is allocated for it.
TEST_F(ProgramFiles, AHugeLinkMapIsAReadFailureNotACrash) {
  WriteBytes(dir_ / "P.LNK", "");
  if (truncate((dir_ / "P.LNK").c_str(), off_t{100} << 30) != 0) GTEST_SKIP() << "no sparse file of 100 GB here";
  std::vector<formats::LinkRecord> records = {{7, 7, 1}};
  EXPECT_EQ(formats::ReadLinkMap(dir_ / "P.LNK", records), platform::kIoShortRead);
  EXPECT_EQ(records.size(), 1u) << "the table is left as it was";
  // Just past the bound as well; the bound itself reads.
  ASSERT_EQ(truncate((dir_ / "P.LNK").c_str(), static_cast<off_t>(formats::kMostLinkMapBytes + 5)), 0);
  EXPECT_EQ(formats::ReadLinkMap(dir_ / "P.LNK", records), platform::kIoShortRead);
  ASSERT_EQ(truncate((dir_ / "P.LNK").c_str(), static_cast<off_t>(formats::kMostLinkMapBytes)), 0);
  EXPECT_EQ(formats::ReadLinkMap(dir_ / "P.LNK", records), platform::kIoOk);
  EXPECT_EQ(records.size(), formats::kMostLinkMapBytes / formats::kLinkRecordBytes);
}

}  // namespace
