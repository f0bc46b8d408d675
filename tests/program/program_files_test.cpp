// Program files: the name rule, the existence checks and the three loaders, with the I/O
// result each failure comes back with.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "assembler/assembler.h"
#include "formats/assembly_files.h"
#include "formats/source_text.h"
#include "machine/machine.h"
#include "platform/model/console.h"
#include "tests/doubles/fault_plan.h"
#include "platform/system/files.h"
#include "tests/doubles/headless.h"
#include "program/io_messages.h"
#include "program/program_files.h"
#include "program/program_name.h"
#include "program/releases.h"
#include "tests/platform/test_dir.h"

namespace {

using testing_support::ScratchDir;
using testing_support::MakeOlderThanItsImage;
using testing_support::WriteBytes;

// Runs the name rule, the existence checks and the loaders on real files in a scratch folder.
// Small helpers build the bytes of the files, low byte first; a test then sets the program's name,
// calls the function and reads the outcome from gS, the state the fixture renews before each test.
// Failures come from malformed contents or from a fault plan that names the file operation to
// fail. Tests that depend on which file is newer set the times themselves, after the last write.
std::string Word(uint16_t w) { return {static_cast<char>(w & 0xFF), static_cast<char>(w >> 8)}; }
// One link map record is five bytes: the line, the address and a flag. Link(2, 0, 1) gives 02 00
// 00 00 01.
std::string Link(uint16_t line, uint16_t address, uint8_t holds) {
  return Word(line) + Word(address) + std::string(1, static_cast<char>(holds));
}

// The program and machine the loaders work on, made afresh for each test.
struct Loaded {
  machine::MachineState machine;
  program::Program program;
};
// Global so that the plain functions below can reach it without arguments. It is renewed by
// assignment, so references and pointers to its members stay valid.
Loaded gS;

// These four wrappers give the program's functions one signature, so that a FailureCase can hold
// any of them as a plain function pointer.
platform::IoResult LoadObject() { return program::LoadObjectImage(gS.program, gS.machine); }
platform::IoResult LoadMap() { return program::LoadLinkMap(gS.program); }
platform::IoResult LoadListing() { return program::LoadSourceListing(gS.program); }
platform::IoResult CheckAssembled() { return program::CheckAssembled(gS.program); }

// Each test works in a fresh folder as the current directory, as the program does.
class ProgramFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before the move, because TearDown has to return there. The program opens names such as
    // P.TRK relative to the current directory, hence the change of folder.
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path);
    gS = Loaded{};
    platform::ClearFaults();
    platform::ResetConsole();
    platform::UseHeadless();
  }
  void TearDown() override {
    platform::ClearFaults();
    // The test leaves the folder here, before the destructor of dir_ removes it.
    std::filesystem::current_path(previous_);
  }
  // Stores the name as typed; it is CheckSourceExists that cuts it at the dot, so a test of the
  // cut name has to call that first.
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
  // The cut is at the first dot, so PROG.X.Y becomes PROG and .hidden becomes empty. The limit of
  // eight applies to the file names alone: ABCDEFGHIJKL stays whole as the program's name while
  // its source is ABCDEFGH.TRK. Case is kept.
  const Case cases[] = {
      {"prog.trk", "prog", "prog.TRK", "prog.OBJ", "prog.LNK"},
      {"PROG.X.Y", "PROG", "PROG.TRK", "PROG.OBJ", "PROG.LNK"},
      {"ABCDEFGHIJKL", "ABCDEFGHIJKL", "ABCDEFGH.TRK", "ABCDEFGH.OBJ", "ABCDEFGH.LNK"},
      {".hidden", "", ".TRK", ".OBJ", ".LNK"},
      {"Suma", "Suma", "Suma.TRK", "Suma.OBJ", "Suma.LNK"},
  };
  for (const Case& c : cases) {
    Name(c.typed);
    // None of these sources exists; absence still gives kIoOk, and the name is cut all the same.
    ASSERT_EQ(program::CheckSourceExists(gS.program), platform::kIoOk);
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
    // Files left by the row before would count as present in this one.
    for (const char* ext : {".TRK", ".OBJ", ".LNK"}) std::filesystem::remove(dir_ / (std::string("ABCDEFGH") + ext));
    if (c.source) WriteBytes(dir_ / "ABCDEFGH.TRK", "");
    if (c.link) WriteBytes(dir_ / "ABCDEFGH.LNK", "");
    // 1024 bytes are the 512 words of a full image.
    if (c.object) WriteBytes(dir_ / "ABCDEFGH.OBJ", std::string(1024, '\0'));
    // With the text older, the times alone settle that the image belongs to it, so the zero bytes
    // need not be what an empty source assembles to.
    if (c.source) MakeOlderThanItsImage(dir_ / "ABCDEFGH.TRK");
    Name("ABCDEFGHIJKL.TRK");
    ASSERT_EQ(program::CheckSourceExists(gS.program), platform::kIoOk);
    EXPECT_EQ(gS.program.flags.SourceExists, c.wantSource) << c.what;
    ASSERT_EQ(program::CheckAssembled(gS.program), platform::kIoOk);
    EXPECT_EQ(gS.program.flags.IsAssembled, c.wantAssembled) << c.what;
  }
  // A directory that does not exist counts as absence, not as a failure.
  Name("nodir/P");
  ASSERT_EQ(program::CheckSourceExists(gS.program), platform::kIoOk);
  EXPECT_FALSE(gS.program.flags.SourceExists);
}

TEST_F(ProgramFiles, ObjectImageFillsMemoryFromItsFirst512Words) {
  std::string image;
  // Word a holds a * 7, so a shifted or byte-swapped load would show. Word 3 also has its top four
  // bits set, 0xF000 + 21 = 0xF015, to show that nothing is masked off.
  for (uint16_t a = 0; a < 513; ++a) image += Word(static_cast<uint16_t>(a * 7 + (a == 3 ? 0xF000 : 0)));
  WriteBytes(dir_ / "P.OBJ", image);  // 513 words: a program that outgrew memory
  Name("P");
  // Values other than zero, so that the zeros expected below must come from the load.
  gS.machine.CP = 77;
  gS.machine.Memory[0] = 1;
  ASSERT_EQ(program::LoadObjectImage(gS.program, gS.machine), platform::kIoOk);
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
  ASSERT_EQ(program::LoadLinkMap(gS.program), platform::kIoOk);
  // A reference, so the later loads in this test are seen through it too.
  const auto& map = gS.program.files.LinkMap;
  ASSERT_EQ(map.size(), 3u);
  EXPECT_EQ(map[1].LineNo, 2);
  EXPECT_EQ(map[1].Address, 0);
  EXPECT_EQ(map[1].HoldsWord, 1);
  EXPECT_EQ(map[2].LineNo, 3);
  EXPECT_EQ(map[2].Address, 1);

  // Longer than 65535 bytes: a source of more than 13107 lines.
  std::string big;
  // 14000 records of 5 bytes make 70000 bytes, more than a 16-bit length can hold. The last
  // address is 14000 % 512 = 176.
  for (uint16_t k = 1; k <= 14000; ++k) big += Link(k, static_cast<uint16_t>(k % 512), k % 2);
  WriteBytes(dir_ / "P.LNK", big);
  ASSERT_EQ(program::LoadLinkMap(gS.program), platform::kIoOk);
  ASSERT_EQ(map.size(), 14000u);
  EXPECT_EQ(map.back().LineNo, 14000);
  EXPECT_EQ(map.back().Address, 14000 % 512);

  // An empty file is a valid map of no records, and it must replace the 14000 already loaded.
  WriteBytes(dir_ / "P.LNK", "");
  ASSERT_EQ(program::LoadLinkMap(gS.program), platform::kIoOk);
  EXPECT_TRUE(map.empty());
}

TEST_F(ProgramFiles, SourceListingKeepsFiftyCharactersOfEveryLine) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::string longLine(100, 'x');
  // An empty file gives one empty line, while a line end at the close of the text adds none:
  // "a\r\nb\r\n" is two lines. The Ctrl-Z literal is split in two because the c after it would
  // otherwise be read as a further hexadecimal digit.
  const Case cases[] = {
      {"empty file", "", {""}},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"lone CR and lone LF", "a\rb\nc", {"a", "b", "c"}},
      {"blank lines kept", "a\r\n\r\n\r\nb", {"a", "", "", "b"}},
      {"Ctrl-Z ends the text", "a\r\nb\x1a" "c\r\n", {"a", "b"}},
      {"long line cut", longLine + "\r\nz", {std::string(50, 'x'), "z"}},
      {"tab as blanks, as the editor loads it", "\tLD /3", {"        LD /3"}},
  };
  for (const Case& c : cases) {
    WriteBytes(dir_ / "P.TRK", c.bytes);
    Name("P");
    ASSERT_EQ(program::LoadSourceListing(gS.program), platform::kIoOk);
    EXPECT_EQ(gS.program.files.SourceListing, c.lines) << c.what;
  }
}

TEST_F(ProgramFiles, ReleaseGivesUpTheTablesOfTheRegisteredOwnersOnly) {
  WriteBytes(dir_ / "P.TRK", "a\r\nb");
  WriteBytes(dir_ / "P.LNK", Link(1, 0, 1));
  Name("P");
  ASSERT_EQ(program::LoadSourceListing(gS.program), platform::kIoOk);
  ASSERT_EQ(program::LoadLinkMap(gS.program), platform::kIoOk);
  // The registry hands back the owner as void*, so the callback casts it to the type that was
  // registered; registering any other type with it would be undefined behaviour.
  const program::ReleaseFunction release = +[](void* owner) {
    program::ResetProgramFiles(*static_cast<program::ProgramFilesState*>(owner));
  };
  program::ProgramFilesState gone;  // an owner that took its release back
  gone.SourceListing = {"kept"};
  program::RegisterRelease(release, &gS.program.files);
  program::RegisterRelease(release, &gone);
  // The owner's address is what identifies a registration; gone shares its callback with the other
  // owner, which must stay registered.
  program::UnregisterRelease(&gone);
  program::ReleaseAllDynamicMemory();
  // Taken back so that no later release in this process calls into this test's state.
  program::UnregisterRelease(&gS.program.files);
  EXPECT_TRUE(gS.program.files.SourceListing.empty());
  EXPECT_TRUE(gS.program.files.LinkMap.empty());
  EXPECT_EQ(gone.SourceListing, std::vector<std::string>{"kept"});
}

// A probe tells a file that opens from one that is absent, a missing folder included; any
// other failure comes back as its result.
TEST_F(ProgramFiles, ProbesTellAbsenceFromFailure) {
  // Set to the opposite of the expected answer, here and before the next probe, so that the false
  // must have been written by the probe.
  bool exists = true;
  EXPECT_EQ(program::ProbeTextFile(dir_ / "P.TRK", exists), platform::kIoOk);
  EXPECT_FALSE(exists);
  exists = true;
  EXPECT_EQ(program::ProbeRecordFile(dir_ / "nodir/P.OBJ", 2, exists), platform::kIoOk);
  EXPECT_FALSE(exists);
  WriteBytes(dir_ / "P.OBJ", std::string(1024, '\0'));
  EXPECT_EQ(program::ProbeRecordFile(dir_ / "P.OBJ", 2, exists), platform::kIoOk);
  EXPECT_TRUE(exists);
  // Operation 1 is the open. EACCES is a failure and not absence, yet exists still has to come
  // back false.
  platform::SetFaultPlan({1, platform::FaultKind::Errno, EACCES, false});
  EXPECT_EQ(program::ProbeTextFile(dir_ / "P.OBJ", exists), platform::kIoAccessDenied);
  EXPECT_FALSE(exists);
  platform::SetFaultPlan({2, platform::FaultKind::Errno, EIO, false});  // the close
  EXPECT_NE(program::ProbeRecordFile(dir_ / "P.OBJ", 2, exists), platform::kIoOk);
}

// Every failure comes back as a result that is not 0, the one its message names.
struct FailureCase {
  const char* what;
  platform::IoResult (*load)();
  const char* objBytes;  // nullptr: no file
  // Lengths are given apart from the bytes because the contents hold zeros, at which a C string
  // would end.
  size_t objLength;
  const char* lnkBytes;
  size_t lnkLength;
  uint64_t failAt;  // file operation to fail, 0 for none
  int error;
  // A piece of the expected message, chosen to leave out its accented letters.
  const char* message;
};

platform::IoResult FailingLoad(const FailureCase& c, const ScratchDir& dir) {
  // The files of the row before must go, or a row that wants none would find them.
  for (const char* f : {"P.OBJ", "P.LNK"}) std::filesystem::remove(dir / f);
  if (c.objBytes) WriteBytes(dir / "P.OBJ", std::string(c.objBytes, c.objLength));
  if (c.lnkBytes) WriteBytes(dir / "P.LNK", std::string(c.lnkBytes, c.lnkLength));
  WriteBytes(dir / "P.TRK", "a\r\n");
  gS = Loaded{};
  gS.program.ProgramName = "P";
  // Set once the files are written and just before the load, so that the count starts with the
  // loader's own operations.
  if (c.failAt != 0) platform::SetFaultPlan({c.failAt, platform::FaultKind::Errno, c.error, false});
  const platform::IoResult r = c.load();
  // Cleared before returning, so that the plan cannot reach the next row.
  platform::ClearFaults();
  return r;
}

TEST_F(ProgramFiles, EveryFailureComesBackAsItsResult) {
  static const char kFull[1024] = {};
  static const char kShort[1000] = {};
  static const char kSix[6] = {1, 0, 0, 0, 1, 2};
  // The numbers follow the order of operations. The object image is opened (1), read (2) and
  // closed (3); the link map has its length taken (2) before the read (3). CheckAssembled makes
  // two probes of an open and a close each, so 2 and 4 are the closes. The message follows the
  // errno and not the operation: ENOSPC on a close still says the disk is full.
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
      {"probe's close fails", CheckAssembled, kFull, sizeof kFull, kSix, 5, 2, EIO,
       "en acceso a perif"},
      {"second probe's close fails", CheckAssembled, kFull, sizeof kFull, kSix, 5, 4, ENOSPC,
       "Disco lleno"},
  };
  for (const FailureCase& c : cases) {
    const platform::IoResult r = FailingLoad(c, dir_);
    EXPECT_NE(r, platform::kIoOk) << c.what;
    EXPECT_NE(std::string(program::FatalIoMessage(r)).find(c.message), std::string::npos)
        << c.what << ": result " << int{r};
  }
}

// A program whose files cannot be written still loads: the loaders only read. Root may
// write any file, so the check drops to an ordinary user first.
void LoadReadOnlyProgram(const ScratchDir& dir) {
  // Runs only in the child of a death test: it changes the user for good and ends the process.
  // Each exit code names the step that failed: 3 the change of user, 5 a check, 4 files not taken
  // as assembled, 6 a loader.
  if (geteuid() == 0) {
    // mkdtemp makes the folder for its owner alone, so it is opened for reading and searching
    // while the process is still root.
    std::filesystem::permissions(dir.path, std::filesystem::perms::owner_all |
                                               std::filesystem::perms::group_read |
                                               std::filesystem::perms::group_exec |
                                               std::filesystem::perms::others_read |
                                               std::filesystem::perms::others_exec);
    // The group goes first: once the user is no longer root, the process may not change its group.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
  }
  gS.program.ProgramName = "P";
  if (program::CheckSourceExists(gS.program) != platform::kIoOk) _exit(5);
  if (program::CheckAssembled(gS.program) != platform::kIoOk) _exit(5);
  if (!gS.program.flags.IsAssembled) _exit(4);
  if (program::LoadObjectImage(gS.program, gS.machine) != platform::kIoOk) _exit(6);
  if (program::LoadLinkMap(gS.program) != platform::kIoOk) _exit(6);
  if (program::LoadSourceListing(gS.program) != platform::kIoOk) _exit(6);
  fprintf(stderr, "loaded %d %zu %s|", gS.machine.Memory[0],
          gS.program.files.LinkMap.size(), gS.program.files.SourceListing[0].c_str());
  _exit(0);
}

// Whether this root may become user 65534 (not so where that user is not mapped into its
// user namespace, or it lacks the right to switch).
bool CanBecomeNobody() {
  // Tried in a child because a process that gives up root cannot take it back. A failed fork gives
  // -1 and counts as no.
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
  // 07000 is octal, 3584 in decimal, the number expected in the output below. With the 1022 zero
  // bytes the image has its full 1024.
  WriteBytes(dir_ / "P.OBJ", Word(07000) + std::string(1022, '\0'));
  WriteBytes(dir_ / "P.LNK", Link(1, 0, 1));
  for (const char* f : {"P.TRK", "P.OBJ", "P.LNK"}) {
    // The write permission is removed only after the contents are in place.
    std::filesystem::permissions(dir_ / f, std::filesystem::perms::owner_read |
                                               std::filesystem::perms::group_read |
                                               std::filesystem::perms::others_read);
  }
  EXPECT_EXIT(LoadReadOnlyProgram(dir_), ::testing::ExitedWithCode(0), "loaded 3584 1 HALT");
}

// An image belongs to its text when assembling the text gives that image. The times answer
// only when they show the text older than both files; equal times, a text saved later, a
// link map newer than the image, and a clock of whole seconds leave it to the content.
TEST_F(ProgramFiles, AnImageBelongsToTheTextThatAssemblesToIt) {
  const std::vector<std::string> assembled = {"        LD   /X", "        HALT", "X       DATA 25", "        END"};
  std::vector<std::string> edited = assembled;
  // Because the addresses stay the same, the link map cannot tell this text from the other; only
  // the image differs.
  edited[2] = "X       DATA 95";  // one word changed, every address the same
  std::vector<std::string> resaved = assembled;
  resaved.push_back("; after END: assembles to the same files");
  struct At {
    time_t seconds;
    long nanoseconds;
  };
  // Where the text is older than both files, the content is not consulted: the edited text at 100,
  // with files at 200 and 300, still belongs. At 250 it is older than the image but not than the
  // link map at 200, so the content decides and refuses it. With whole seconds, 500.1 and 500.2
  // both read as 500 and count as equal, which again leaves it to the content.
  const struct {
    const char* what;
    const std::vector<std::string>* text;
    At source, link, object;
    bool wholeSeconds;
    bool belongs;
  } cases[] = {
      {"one assembly after the save", &assembled, {100, 0}, {200, 0}, {300, 0}, false, true},
      {"the times show the text older", &edited, {100, 0}, {200, 0}, {300, 0}, false, true},
      {"within one tick, as assembled", &assembled, {100, 0}, {100, 0}, {100, 0}, false, true},
      {"within one tick, edited", &edited, {100, 0}, {100, 0}, {100, 0}, false, false},
      {"saved after the assembly, edited", &edited, {400, 0}, {200, 0}, {300, 0}, false, false},
      {"saved after the assembly, unchanged", &resaved, {400, 0}, {200, 0}, {300, 0}, false, true},
      {"saved between link map and image", &edited, {250, 0}, {200, 0}, {300, 0}, false, false},
      {"a link map newer than the image", &edited, {100, 0}, {300, 0}, {200, 0}, false, false},
      {"one nanosecond newer, edited", &edited, {500, 2}, {500, 1}, {500, 1}, false, false},
      {"edited within the second, whole seconds", &edited, {500, 900000000}, {500, 100000000}, {500, 200000000}, true, false},
      {"assembled within the second, whole seconds", &assembled, {500, 100000000}, {500, 200000000}, {500, 300000000}, true, true},
  };
  Name("P");
  for (const auto& c : cases) {
    // The plan set at the end of the row before would otherwise still be in force during these
    // writes.
    platform::ClearFaults();
    std::vector<std::string> lines;
    // The image and link map are always made from the unedited text; the row's own text replaces
    // it only after they are written.
    ASSERT_EQ(formats::WriteSourceLines("P.TRK", assembled), platform::kIoOk);
    ASSERT_EQ(formats::ReadStatementLines("P.TRK", assembler::kLineKeep, lines), platform::kIoOk);
    const assembler::Assembly a = assembler::Assemble(lines);
    ASSERT_TRUE(a.Errors.empty());
    ASSERT_EQ(formats::WriteAssemblyFiles("P", a.LinkMap, false, &a.Image), platform::kIoOk);
    ASSERT_EQ(formats::WriteSourceLines("P.TRK", *c.text), platform::kIoOk);
    for (const auto& [name, when] : {std::pair{"P.TRK", c.source}, {"P.LNK", c.link}, {"P.OBJ", c.object}}) {
      // utimensat takes the access time and the modification time; both get the same value. It
      // comes after the last write, which would set the time anew.
      const timespec t[2] = {{when.seconds, when.nanoseconds}, {when.seconds, when.nanoseconds}};
      ASSERT_EQ(utimensat(AT_FDCWD, (dir_ / name).c_str(), t, 0), 0);
    }
    // This plan changes how file times are read; it is set once the files have their times.
    platform::FaultPlan clock;
    clock.wholeSecondTimes = c.wholeSeconds;
    platform::SetFaultPlan(clock);
    ASSERT_EQ(program::CheckAssembled(gS.program), platform::kIoOk);
    EXPECT_EQ(gS.program.flags.IsAssembled, c.belongs) << c.what;
    EXPECT_FALSE(gS.program.files.ImageOlderThanText) << c.what << ": the folder can assemble it again";
    // Asked directly as well, since CheckAssembled leaves only a flag: here a refusal can be told
    // from a failed read.
    const program::Belonging b = program::ImageBelongsToText("P.TRK", "P.OBJ", "P.LNK");
    EXPECT_EQ(b.belongs, c.belongs) << c.what;
    EXPECT_EQ(b.failure, platform::kIoOk) << c.what;
  }
}

// What the content is compared with is the whole of each file: a word more, a record
// less, or a file that cannot be read is no assembly of the text.
TEST_F(ProgramFiles, TheContentCheckTakesEachFileWhole) {
  ASSERT_EQ(formats::WriteSourceLines("P.TRK", {"        HALT", "        END"}), platform::kIoOk);
  const std::string image = Word(07000) + std::string(1022, '\0');
  const std::string link = Link(1, 0, 1) + Link(2, 1, 0);
  const struct {
    const char* what;
    std::string object, link;
    bool belongs;
  } cases[] = {
      {"both as assembled", image, link, true},
      {"an image a word longer", image + Word(0), link, false},
      {"an image a word shorter", image.substr(0, 1022), link, false},
      {"a link map a record short", image, Link(1, 0, 1), false},
      {"a link map a byte longer", image, link + std::string(1, '\0'), false},
  };
  for (const auto& c : cases) {
    WriteBytes(dir_ / "P.OBJ", c.object);
    WriteBytes(dir_ / "P.LNK", c.link);
    // Equal times settle nothing, so each row is decided by comparing the content. Without this
    // the order of the writes could decide it.
    const timespec same[2] = {{100, 0}, {100, 0}};
    for (const char* name : {"P.TRK", "P.OBJ", "P.LNK"}) utimensat(AT_FDCWD, (dir_ / name).c_str(), same, 0);
    const program::Belonging b = program::ImageBelongsToText("P.TRK", "P.OBJ", "P.LNK");
    EXPECT_EQ(b.belongs, c.belongs) << c.what;
  }
  // A read that fails is told, not taken for a difference; the simulator's check ends in the
  // fatal box with it, as its probes do.
  WriteBytes(dir_ / "P.OBJ", image);
  WriteBytes(dir_ / "P.LNK", link);
  const timespec same[2] = {{100, 0}, {100, 0}};
  for (const char* name : {"P.TRK", "P.OBJ", "P.LNK"}) utimensat(AT_FDCWD, (dir_ / name).c_str(), same, 0);
  platform::SetFaultPlan({1, platform::FaultKind::Errno, EIO, true});
  const program::Belonging failed = program::ImageBelongsToText("P.TRK", "P.OBJ", "P.LNK");
  platform::ClearFaults();
  EXPECT_FALSE(failed.belongs);
  // belongs is false for a mismatch as well; the failure code is what tells the two apart.
  EXPECT_EQ(failed.failure, platform::IoResultFromErrno(EIO));
}

// A link map no assembly could write, such as a sparse file of 100 GB, is refused as a read
// failure before anything is allocated for it.
TEST_F(ProgramFiles, AHugeLinkMapIsAReadFailureNotACrash) {
  WriteBytes(dir_ / "P.LNK", "");
  // The shift gives 100 * 2^30 bytes. Extending with truncate writes no data, so the file takes up
  // hardly any disk; a file system that refuses the size skips the test.
  if (truncate((dir_ / "P.LNK").c_str(), off_t{100} << 30) != 0) GTEST_SKIP() << "no sparse file of 100 GB here";
  // A record already in the table, to show that a refused file leaves it alone.
  std::vector<formats::LinkRecord> records = {{7, 7, 1}};
  EXPECT_EQ(formats::ReadLinkMap(dir_ / "P.LNK", records), platform::kIoShortRead);
  EXPECT_EQ(records.size(), 1u) << "the table is left as it was";
  // Just past the bound as well; the bound itself reads.
  ASSERT_EQ(truncate((dir_ / "P.LNK").c_str(), static_cast<off_t>(formats::kMostLinkMapBytes + 5)), 0);
  EXPECT_EQ(formats::ReadLinkMap(dir_ / "P.LNK", records), platform::kIoShortRead);
  ASSERT_EQ(truncate((dir_ / "P.LNK").c_str(), static_cast<off_t>(formats::kMostLinkMapBytes)), 0);
  EXPECT_EQ(formats::ReadLinkMap(dir_ / "P.LNK", records), platform::kIoOk);
  // The bytes added by truncate read as zeros, and records of zeros count like any others.
  EXPECT_EQ(records.size(), formats::kMostLinkMapBytes / formats::kLinkRecordBytes);
}

}  // namespace
