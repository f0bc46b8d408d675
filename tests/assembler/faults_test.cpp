// File failures during an assembly: every operation, made to fail in turn, stops the assembly
// with its own result code, and the code reaches the fatal error box.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "platform/model/console.h"
#include "tests/doubles/fault_plan.h"
#include "tests/doubles/headless.h"
#include "tests/assembler/assembly_fixture.h"
#include "toolkit/fatal_box.h"

namespace assembler_test {
namespace {

struct Scenario {
  const char* name;
  std::vector<std::string> lines;
  bool oldObject;  // an image of an earlier assembly lies beside the source
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

const Scenario kScenarios[] = {
    {"clean", {"      LD /X", "      BR /Y", "X     DATA 5", "Y     HALT", "      END"}, false},
    {"pass 1 errors", {"      HALT", "!", "      END"}, true},
    {"pass 2 errors", {"      BR /NOWHERE", "      LD /600", "      HALT", "      END"}, false},
};

class EveryOperationFails : public AssemblyTest, public ::testing::WithParamInterface<Scenario> {
 protected:
  void Prepare() {
    std::remove(Lnk().c_str());
    std::remove(Obj().c_str());
    WriteSource(GetParam().lines);
    if (GetParam().oldObject) testing_support::WriteBytes(Obj(), std::string(1024, '\0'));
  }
};

// Failing the 1st, 2nd, ... operation until an assembly meets no fault.
TEST_P(EveryOperationFails, EachFailureEndsTheAssemblyWithItsCode) {
  Prepare();
  platform::ClearFaults();
  ASSERT_EQ(AssembleFiles(), platform::kIoOk);
  const uint64_t operations = platform::FileOperationCount();
  const std::vector<std::pair<uint32_t, int>> cleanErrors = Errors(result);
  ASSERT_GT(operations, 8u);

  const std::pair<int, platform::IoResult> faults[] = {
      {EACCES, 5}, {ENOSPC, 101}, {EMFILE, 4}, {EIO, 162}, {EINVAL, 12}};
  for (uint64_t k = 1; k <= operations; ++k) {
    const auto [err, code] = faults[k % std::size(faults)];
    Prepare();
    platform::SetFaultPlan({k, platform::FaultKind::Errno, err, false});
    EXPECT_EQ(AssembleFiles(), code) << "operation " << k;
    EXPECT_TRUE(platform::FaultTriggered()) << "operation " << k;
  }
  Prepare();
  platform::SetFaultPlan({operations + 1, platform::FaultKind::Errno, EIO, false});
  EXPECT_EQ(AssembleFiles(), platform::kIoOk);
  EXPECT_FALSE(platform::FaultTriggered());
  EXPECT_EQ(Errors(result), cleanErrors);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, EveryOperationFails, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& c : n) if (c == ' ') c = '_';
                           return n;
                         });

// Named operations of three small programs, and what the failure leaves on disk: the
// assembly stops there, and a link map or object image is either the complete one of an
// assembly or not there; a half-written one never takes the place of a file.
struct NamedFault {
  const char* operation;
  int program;  // 0: clean, 1: pass 1 error with an old image, 2: pass 2 error
  uint64_t failAt;
  platform::FaultKind kind;
  int error;
  platform::IoResult code;
  long linkBytes;    // -1: no file
  long objectBytes;  // -1: no file
};

void PrintTo(const NamedFault& f, std::ostream* os) { *os << f.operation; }

const std::vector<std::string> kPrograms[] = {
    {"      HALT", "      END"},
    {"!", "      END"},
    {"      LD /600", "      END"},
};

using platform::FaultKind;
// Operations for the two-line programs: 1 open the source, 2 and 3 read its lines, 4 close
// it; 5 create the link map, 6 write its records, 7 look for an older object image (and,
// where there is one, 8 close it and 9 delete it), then flush, close and put the link map in
// place. Then (no older image) 11 create the object image, 12 write it, and three operations
// to put it in place; after errors of pass 1, delete the link map, and after errors of either
// pass look for an object image to delete.
const NamedFault kNamedFaults[] = {
    // the source
    {"open source", 0, 1, FaultKind::Errno, ENOENT, 2, -1, -1},
    {"read first line", 0, 2, FaultKind::Errno, EIO, 162, -1, -1},
    {"read second line", 0, 3, FaultKind::Errno, EIO, 162, -1, -1},
    {"close source", 0, 4, FaultKind::Errno, EIO, 162, -1, -1},
    // the link map
    {"create link map", 0, 5, FaultKind::Errno, EACCES, 5, -1, -1},
    {"write the records", 0, 6, FaultKind::Errno, ENOSPC, 101, -1, -1},
    {"short write of the records", 0, 6, FaultKind::ShortWrite, 0, 101, -1, -1},
    {"look for an older image", 0, 7, FaultKind::Errno, EMFILE, 4, -1, -1},
    {"flush link map", 0, 8, FaultKind::Errno, EIO, 162, -1, -1},
    {"close link map", 0, 9, FaultKind::Errno, EIO, 162, -1, -1},
    {"put link map in place", 0, 10, FaultKind::Errno, EACCES, 5, -1, -1},
    // the object image
    {"create object image", 0, 11, FaultKind::Errno, EACCES, 5, 10, -1},
    {"write the image", 0, 12, FaultKind::Errno, ENOSPC, 101, 10, -1},
    {"short write of the image", 0, 12, FaultKind::ShortWrite, 0, 101, 10, -1},
    {"flush object image", 0, 13, FaultKind::Errno, EIO, 162, 10, -1},
    {"put object image in place", 0, 15, FaultKind::Errno, EROFS, 5, 10, -1},
    // an older image goes before the new link map takes its place; a failure there keeps
    // the older pair as it was
    {"look for the old image", 1, 7, FaultKind::Errno, EMFILE, 4, -1, 1024},
    {"old image taken as absent", 1, 7, FaultKind::Errno, ENOENT, 0, -1, -1},
    {"close the old image", 1, 8, FaultKind::Errno, EIO, 162, -1, 1024},
    {"delete the old image", 1, 9, FaultKind::Errno, EACCES, 5, -1, 1024},
    // after errors of pass 1
    {"delete link map", 1, 13, FaultKind::Errno, EACCES, 5, 10, -1},
    // after errors of pass 2 no image is written; one that is there goes
    {"look for an image after errors of pass 2", 2, 11, FaultKind::Errno, EMFILE, 4, 10, -1},
};

class NamedFaults : public AssemblyTest, public ::testing::WithParamInterface<NamedFault> {};

TEST_P(NamedFaults, StopsThereWithTheCode) {
  const NamedFault& f = GetParam();
  WriteSource(kPrograms[f.program]);
  if (f.program == 1) testing_support::WriteBytes(Obj(), std::string(1024, '\0'));
  platform::SetFaultPlan({f.failAt, f.kind, f.error, false});
  EXPECT_EQ(AssembleFiles(), f.code);
  EXPECT_TRUE(platform::FaultTriggered());
  const auto link = LinkBytes();
  const auto object = ObjectBytes();
  EXPECT_EQ(link ? long(link->size()) : -1, f.linkBytes);
  EXPECT_EQ(object ? long(object->size()) : -1, f.objectBytes);
  for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
    EXPECT_EQ(entry.path().filename().string().rfind(".tarkino-", 0), std::string::npos)
        << "temporary file left: " << entry.path();
  }
}

// A failed assembly leaves the files of the one before it whole, or no object image at all:
// never the earlier image beside the new link map, which would simulate another program.
TEST_F(AssemblyTest, AFailedAssemblyKeepsTheEarlierFilesWhole) {
  WriteSource({"      LD /X", "X     DATA 7", "      END"});
  ASSERT_EQ(AssembleFiles(), platform::kIoOk);
  const auto link = LinkBytes();
  const auto object = ObjectBytes();
  ASSERT_TRUE(link && object);
  WriteSource({"      CLR", "      DEC", "      HALT", "      END"});
  for (uint64_t k = 1;; ++k) {
    platform::SetFaultPlan({k, FaultKind::ShortWrite, 0, true});
    const platform::IoResult r = AssembleFiles();
    const bool triggered = platform::FaultTriggered();
    platform::ClearFaults();
    if (!triggered) break;
    EXPECT_NE(r, platform::kIoOk) << "operation " << k;
    const auto linkNow = LinkBytes();
    const auto objectNow = ObjectBytes();
    // Before the earlier image went: both files are the earlier ones. After: no image, and
    // the earlier link map or the new one.
    if (objectNow) {
      EXPECT_EQ(*objectNow, *object) << "operation " << k;
      ASSERT_TRUE(linkNow) << "operation " << k;
      EXPECT_EQ(*linkNow, *link) << "operation " << k;
    } else if (linkNow) {
      EXPECT_TRUE(*linkNow == *link || linkNow->size() == 4 * 5) << "operation " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Operations, NamedFaults, ::testing::ValuesIn(kNamedFaults), [](const auto& info) {
  std::string n = info.param.operation;
  for (char& c : n) if (c == ' ') c = '_';
  return n;
});

// The editor hands the code to the fatal error path: the box names it and the program ends.
TEST_F(AssemblyTest, FailureReachesTheFatalErrorBox) {
  WriteSource({"      HALT", "      END"});
  EXPECT_EXIT(
      {
        platform::ResetConsole();
        platform::UseHeadless();
        platform::HeadlessKeys("x");
        platform::ConsoleBackend b = platform::HeadlessBackend();
        b.waitForKey = +[] { fprintf(stderr, "box:%s|", platform::RowText(13).c_str()); };
        platform::SetConsoleBackend(b);
        platform::SetFaultPlan({12, platform::FaultKind::ShortWrite, 0, false});  // the image
        toolkit::CheckIo(AssembleFiles());
      },
      ::testing::ExitedWithCode(1), "box:.*\\*\\*\\* ERROR FATAL \\*\\*\\* : Disco lleno\\.");
}

}  // namespace
}  // namespace assembler_test
