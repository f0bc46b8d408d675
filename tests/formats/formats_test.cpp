// The program's file formats: what each writer puts on disk its reader gives back, and a
// failed read leaves no file open and the caller's table as it was.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/file_names.h"
#include "formats/link_map.h"
#include "formats/object_image.h"
#include "formats/source_text.h"
#include "tests/doubles/fault_plan.h"
#include "platform/system/files.h"
#include "tests/platform/test_dir.h"

namespace {

namespace fs = std::filesystem;

size_t OpenFiles() {
  return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), {}));
}

class Formats : public ::testing::Test {
 protected:
  void TearDown() override { platform::ClearFaults(); }
  testing_support::ScratchDir dir;
};

TEST_F(Formats, LinkMapReadsBackWhatWasWritten) {
  const std::vector<formats::LinkRecord> written = {
      {1, 0, 1}, {2, 300, 0}, {65535, 511, 1}, {258, 65535, 0}};
  platform::RecordFile file;
  ASSERT_EQ(formats::CreateLinkMap(dir / "P.LNK", file), platform::kIoOk);
  ASSERT_EQ(formats::WriteLinkRecords(file, written), platform::kIoOk);
  ASSERT_EQ(platform::CloseRecordFile(file), platform::kIoOk);

  EXPECT_EQ(testing_support::ReadBytes(dir.path / "P.LNK").substr(5, 5), std::string("\x02\x00\x2c\x01\x00", 5));
  std::vector<formats::LinkRecord> read;
  ASSERT_EQ(formats::ReadLinkMap(dir / "P.LNK", read), platform::kIoOk);
  EXPECT_EQ(read, written);
}

TEST_F(Formats, ObjectImageReadsBackWhatWasWritten) {
  std::array<machine::Word12, machine::kMemoryWords> image{};
  image[0] = 01004;
  image[300] = 07777;
  image[511] = 0400;
  ASSERT_EQ(formats::WriteObjectImage(dir / "P.OBJ", image), platform::kIoOk);

  EXPECT_EQ(fs::file_size(dir.path / "P.OBJ"), formats::kObjectWords * formats::kObjectWordBytes);
  std::array<machine::Word12, machine::kMemoryWords> memory;
  memory.fill(1);
  ASSERT_EQ(formats::ReadObjectImage(dir / "P.OBJ", memory), platform::kIoOk);
  EXPECT_EQ(memory[0], 01004);
  EXPECT_EQ(memory[300], 07777);
  EXPECT_EQ(memory[511], 0400);
  EXPECT_EQ(memory[1], 0);  // the words between stay zero
  EXPECT_EQ(memory[510], 0);
}

TEST_F(Formats, SourceReadsBackWhatWasWrittenAndCountsWhatItCannotShow) {
  const std::vector<std::string> lines = {"SUMA    LD   /X", "", "\tADD\t/Y", "        HALT"};
  ASSERT_EQ(formats::WriteSourceLines(dir / "P.TRK", lines), platform::kIoOk);
  EXPECT_EQ(testing_support::ReadBytes(dir / "P.TRK"), "SUMA    LD   /X\r\n\r\n\tADD\t/Y\r\n        HALT\r\n");
  std::vector<std::string> back;
  formats::SourceReadReport report;
  ASSERT_EQ(formats::ReadSourceLines(dir / "P.TRK", 77, back, &report), platform::kIoOk);
  EXPECT_EQ(back, lines);
  EXPECT_EQ(report.LongLines + report.ControlLines + report.LinesAfterCtrlZ, 0u);  // TAB is text

  // A line one past the limit is cut and counted; a NUL marks its line; a Ctrl-Z hides the rest.
  testing_support::WriteBytes(dir / "Q.TRK", std::string(6, 'x') + "\r\nA" + std::string(1, '\0') + "B\nC\x1a" +
                                                  "D\r\nE\r\n");
  ASSERT_EQ(formats::ReadSourceLines(dir / "Q.TRK", 5, back, &report), platform::kIoOk);
  EXPECT_EQ(back, (std::vector<std::string>{"xxxxx", std::string("A\0B", 3), "C"}));
  EXPECT_EQ(report.LongLines, 1u);
  EXPECT_EQ(report.ControlLines, 1u);
  EXPECT_GT(report.LinesAfterCtrlZ, 0u);

  // An empty file is one empty line; an empty text writes an empty file.
  ASSERT_EQ(formats::WriteSourceLines(dir / "E.TRK", {}), platform::kIoOk);
  EXPECT_EQ(testing_support::ReadBytes(dir / "E.TRK"), "");
  ASSERT_EQ(formats::ReadSourceLines(dir / "E.TRK", 77, back), platform::kIoOk);
  EXPECT_EQ(back, std::vector<std::string>{""});
}

TEST_F(Formats, FailedReadsCloseTheFileAndKeepTheTable) {
  testing_support::WriteBytes(dir.path / "P.LNK", std::string("\1\0\0\0\1\2\0\1\0\1", 10));
  testing_support::WriteBytes(dir.path / "ODD.LNK", std::string("\1\0\0\0\1\2\0\1\0", 9));
  testing_support::WriteBytes(dir.path / "P.TRK", "\tCLR\r\n\tEND\r\n");
  struct Case {
    const char* what;
    const char* file;
    uint64_t failAt;  // file operation that fails: 1 open, 2 the length or the read, 3 ...
    platform::IoResult want;
  } cases[] = {
      {"no link map", "NONE.LNK", 0, platform::kIoFileNotFound},
      {"a partial record", "ODD.LNK", 0, platform::kIoShortRead},
      {"its length fails", "P.LNK", 2, platform::kIoTooManyOpenFiles},
      {"its read fails", "P.LNK", 3, platform::kIoTooManyOpenFiles},
      {"its close fails", "P.LNK", 4, platform::kIoTooManyOpenFiles},
  };
  const std::vector<formats::LinkRecord> before = {{9, 9, 9}};
  const size_t openBefore = OpenFiles();
  for (const Case& c : cases) {
    platform::ClearFaults();
    if (c.failAt != 0) platform::SetFaultPlan({c.failAt, platform::FaultKind::Errno, EMFILE, false});
    std::vector<formats::LinkRecord> records = before;
    EXPECT_EQ(formats::ReadLinkMap(dir / c.file, records), c.want) << c.what;
    EXPECT_EQ(records, before) << c.what;
    EXPECT_EQ(OpenFiles(), openBefore) << c.what;
  }

  for (uint64_t failAt : {2, 3}) {  // the first line's read, the close
    platform::ClearFaults();
    platform::SetFaultPlan({failAt, platform::FaultKind::Errno, EMFILE, false});
    std::vector<std::string> lines;
    EXPECT_EQ(formats::ReadSourceLines(dir / "P.TRK", 80, lines), platform::kIoTooManyOpenFiles) << failAt;
    EXPECT_EQ(OpenFiles(), openBefore) << failAt;
  }
}

TEST(FileNames, SuffixesAndWhatIsAbsent) {
  EXPECT_EQ(formats::SourceFileOf("dir/SUMA"), "dir/SUMA.TRK");
  EXPECT_EQ(formats::ObjectFileOf("SUMA"), "SUMA.OBJ");
  EXPECT_EQ(formats::LinkFileOf("SUMA"), "SUMA.LNK");
  for (platform::IoResult r = 0; r < 200; ++r) {
    EXPECT_EQ(formats::Absent(r), r == platform::kIoFileNotFound || r == platform::kIoPathNotFound) << int(r);
  }
}

}  // namespace
