// The reader of the object image that the command-line tools load programs with: its answer
// for every kind of file, memory untouched by a failed read, and no file left open.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>

#include "formats/object_image.h"
#include "tests/doubles/fault_plan.h"
#include "platform/system/files.h"
#include "program/program_files.h"
#include "tests/platform/test_dir.h"

namespace {

namespace fs = std::filesystem;
using Memory = std::array<machine::Word12, machine::kMemoryWords>;

// Builds `count` words, low byte first, where word a holds 5a + 1: word 100 is 501 (0x1F5), stored
// as F5 01. Neighbouring words differ, so a shifted or byte-swapped read shows in the values.
std::string Words(size_t count) {
  std::string bytes;
  for (size_t a = 0; a < count; ++a) {
    const uint16_t w = static_cast<uint16_t>(a * 5 + 1);
    bytes += static_cast<char>(w & 0xFF);
    bytes += static_cast<char>(w >> 8);
  }
  return bytes;
}

// The count includes the descriptor that the directory iteration itself holds, so only the
// difference between two calls means anything.
size_t OpenFiles() {
  return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), {}));
}

class ObjectReader : public ::testing::Test {
 protected:
  // A fault plan is not held by the fixture, so it is cleared here even when a test ends early.
  void TearDown() override { platform::ClearFaults(); }
  testing_support::ScratchDir dir;
};

TEST_F(ObjectReader, ReadsTheFirst512Words) {
  // One word more than memory holds: the surplus must be ignored, not reported as an error.
  testing_support::WriteBytes(dir.path / "P.OBJ", Words(513));
  Memory memory{};
  EXPECT_EQ(formats::ReadObjectImage(dir / "P.OBJ", memory), platform::kIoOk);
  EXPECT_EQ(memory[0], 1);
  EXPECT_EQ(memory[100], 501);
  EXPECT_EQ(memory[511], 511 * 5 + 1);
}

TEST_F(ObjectReader, FailuresLeaveMemoryAndNoFileOpen) {
  fs::create_directory(dir.path / "D.OBJ");
  testing_support::WriteBytes(dir.path / "SHORT.OBJ", Words(511));
  // 1023 bytes are 511 whole words and half of the last one.
  testing_support::WriteBytes(dir.path / "ODD.OBJ", Words(512).substr(0, 1023));
  testing_support::WriteBytes(dir.path / "P.OBJ", Words(512));
  struct Case {
    const char* what;
    const char* file;
    uint64_t failAt;  // file operation that fails: 1 open, 2 read, 3 close
    int error;
    platform::IoResult want;
  } cases[] = {
      {"no file", "NONE.OBJ", 0, 0, platform::kIoFileNotFound},
      {"no folder", "none/P.OBJ", 0, 0, platform::kIoFileNotFound},
      {"511 words", "SHORT.OBJ", 0, 0, platform::kIoShortRead},
      {"an odd length", "ODD.OBJ", 0, 0, platform::kIoShortRead},
      {"a folder", "D.OBJ", 0, 0, platform::kIoAccessDenied},
      {"open denied", "P.OBJ", 1, EACCES, platform::kIoAccessDenied},
      {"read fails", "P.OBJ", 2, EMFILE, platform::kIoTooManyOpenFiles},
      {"close fails", "P.OBJ", 3, EIO, platform::IoResultFromErrno(EIO)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Memory memory;
    // The fill differs from what P.OBJ holds at both ends (1 and 2556), so a partial copy would
    // show.
    memory.fill(07777);
    const size_t before = OpenFiles();
    platform::ClearFaults();
    if (c.failAt != 0) platform::SetFaultPlan({c.failAt, platform::FaultKind::Errno, c.error, false});
    EXPECT_EQ(formats::ReadObjectImage(dir / c.file, memory), c.want);
    platform::ClearFaults();
    // This holds for the failing close too, when the words have already been read.
    EXPECT_EQ(memory[0], 07777);
    EXPECT_EQ(memory[511], 07777);
    // A close that reports an error must still have released its descriptor.
    EXPECT_EQ(OpenFiles(), before);
  }
}

}  // namespace
