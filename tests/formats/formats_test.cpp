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

// Iterating /proc/self/fd opens a descriptor of its own, which is in the count too. The number
// therefore means something only next to another call's result: two equal counts show that nothing
// was left open between them. It needs a system with /proc.
size_t OpenFiles() {
  return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), {}));
}

// gtest builds a new fixture for each TEST_F, so a test starts with its own scratch directory and
// sees no files of another test.
class Formats : public ::testing::Test {
 protected:
  // This also runs when an ASSERT has ended the test early, so a fault plan still set cannot reach
  // the next test. It comes before the destructor of dir, which then works without planned faults.
  void TearDown() override { platform::ClearFaults(); }
  testing_support::ScratchDir dir;
};

TEST_F(Formats, LinkMapReadsBackWhatWasWritten) {
  // The values reach the ends of the fields: 65535 fills both bytes of a 16-bit number, and 258 is
  // 0x0102, whose two bytes differ, so that swapped bytes would show.
  const std::vector<formats::LinkRecord> written = {
      {1, 0, 1}, {2, 300, 0}, {65535, 511, 1}, {258, 65535, 0}};
  platform::RecordFile file;
  ASSERT_EQ(formats::CreateLinkMap(dir / "P.LNK", file), platform::kIoOk);
  ASSERT_EQ(formats::WriteLinkRecords(file, written), platform::kIoOk);
  ASSERT_EQ(platform::CloseRecordFile(file), platform::kIoOk);

  // The second record on disk, five bytes from offset 5: 2 is 02 00, 300 is 0x012C and so 2c 01,
  // and the last field is the single byte 00. The round trip alone would pass if writer and reader
  // shared the same wrong layout. The length 5 is given because the literal has NULs in it.
  EXPECT_EQ(testing_support::ReadBytes(dir.path / "P.LNK").substr(5, 5), std::string("\x02\x00\x2c\x01\x00", 5));
  std::vector<formats::LinkRecord> read;
  ASSERT_EQ(formats::ReadLinkMap(dir / "P.LNK", read), platform::kIoOk);
  EXPECT_EQ(read, written);
}

TEST_F(Formats, ObjectImageReadsBackWhatWasWritten) {
  // The braces set all words to zero, so just the three set below differ. The values are octal:
  // 07777 is 4095, the largest 12-bit word.
  std::array<machine::Word12, machine::kMemoryWords> image{};
  image[0] = 01004;
  image[300] = 07777;
  image[511] = 0400;
  ASSERT_EQ(formats::WriteObjectImage(dir / "P.OBJ", image), platform::kIoOk);

  EXPECT_EQ(fs::file_size(dir.path / "P.OBJ"), formats::kObjectWords * formats::kObjectWordBytes);
  std::array<machine::Word12, machine::kMemoryWords> memory;
  // Filled with ones first, so that the zeros found at 1 and 510 must have come from the reader.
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
  // Only the line with TABs comes back changed. Its first TAB gives 8 blanks, ADD ends at column
  // 11, and the second TAB adds 5 blanks to reach 16. The writer has left the TABs in the file as
  // they were.
  std::vector<std::string> expanded = lines;
  expanded[2] = "        ADD     /Y";  // a TAB is blanks to the next multiple of 8 columns
  EXPECT_EQ(back, expanded);
  EXPECT_EQ(report.LongLines + report.ControlLines + report.LinesAfterCtrlZ, 0u);
  EXPECT_EQ(report.TabLines, 1u);

  // A line one past the limit is cut and counted; a NUL marks its line; a Ctrl-Z hides the rest.
  testing_support::WriteBytes(dir / "Q.TRK", std::string(6, 'x') + "\r\nA" + std::string(1, '\0') + "B\nC\x1a" +
                                                  "D\r\nE\r\n");
  ASSERT_EQ(formats::ReadSourceLines(dir / "Q.TRK", 5, back, &report), platform::kIoOk);
  // back still held four lines from the read before, so this also shows that a good read replaces
  // the table and does not append. The middle line ended in a bare LF and the first in CR LF: both
  // end a line.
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

// A source is loaded one way, from a file or from bytes: UTF-8 of today's editors into code
// page 437, TABs into blanks, each line cut to the editor's 77 characters.
TEST_F(Formats, SourcesFromTodaysEditorsLoadAsTheEditorShowsThem) {
  // One TAB and 70 letters make 78 columns, one past the limit of 77, so 8 blanks and 69 letters
  // are left.
  const std::string x70(70, 'x');
  // Each case gives the bytes of a file, the lines wanted and the report wanted. Literals are
  // split where a hex escape comes before a hex digit, as with \xAC and 5, since the escape would
  // otherwise take the digit in.
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
    // utf8 stays false for plain ASCII without a BOM. bom is true only where the BOM was
    // recognised and dropped: when the bytes after it are not valid UTF-8, it stays in the text
    // and both flags are false.
    bool utf8, bom;
    // The first two count lines, the last two characters: one line with a no-break space, two
    // quotes, a dash and an ellipsis gives replaced 5, though the ellipsis becomes three dots. A
    // character with no form becomes a question mark and counts in unmapped.
    size_t tabLines, longLines, replaced, unmapped;
  } cases[] = {
      {"UTF-8 without BOM", "; a\xC3\xB1o\r\n        HALT\r\n", {"; a\xA4o", "        HALT"}, true, false, 0, 0, 0, 0},
      {"UTF-8 with BOM, no accent", "\xEF\xBB\xBF        HALT\n", {"        HALT"}, true, true, 0, 0, 0, 0},
      {"UTF-8 with BOM and accents", "\xEF\xBB\xBF; \xC3\xA1\xC3\xA9\r\n", {"; \xA0\x82"}, true, true, 0, 0, 0, 0},
      {"code page 437 accents stay", "; a\xA4o \x82\r\n", {"; a\xA4o \x82"}, false, false, 0, 0, 0, 0},
      // Box-drawing bytes before a letter of 128..191 are valid UTF-8: read as UTF-8.
      {"code page 437 that is valid UTF-8", "; \xC3\xB1\r\n", {"; \xA4"}, true, false, 0, 0, 0, 0},
      {"a BOM before code page 437 bytes is kept", "\xEF\xBB\xBF\xA4\r\n", {"\xEF\xBB\xBF\xA4"}, false, false, 0, 0, 0, 0},
      {"TABs at several columns", "\tLD\t/X\r\nA\tB\r\n1234567\tX\r\n12345678\tX\r\n",
       {"        LD      /X", "A       B", "1234567 X", "12345678        X"}, false, false, 4, 0, 0, 0},
      {"a UTF-8 letter is one column", "\xC3\xB1\tX\r\n", {"\xA4       X"}, true, false, 1, 0, 0, 0},
      {"longer than 77 after TAB", "\t" + x70 + "\r\n", {"        " + x70.substr(0, 69)}, false, false, 1, 1, 0, 0},
      {"Unicode blanks, quotes and dashes", "        LD\xC2\xA0/N ; \xE2\x80\x9Cx\xE2\x80\x9D \xE2\x80\x94\xE2\x80\xA6\r\n",
       {"        LD /N ; \"x\" -..."}, true, false, 0, 0, 5, 0},
      {"no form in the code page", "; \xE2\x82\xAC" "5\r\n", {"; ?5"}, true, false, 0, 0, 0, 1},
      {"empty file", "", {""}, false, false, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::WriteBytes(dir / "P.TRK", c.bytes);
    std::vector<std::string> lines;
    formats::SourceReadReport file, bytes;
    ASSERT_EQ(formats::ReadSourceLines(dir / "P.TRK", formats::kSourceLineWidth, lines, &file), platform::kIoOk);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(formats::SourceLinesOfBytes(c.bytes, formats::kSourceLineWidth, &bytes), c.lines);
    // Both ways of loading must give the same report, not just the same lines.
    for (const formats::SourceReadReport& r : {file, bytes}) {
      EXPECT_EQ(r.Utf8, c.utf8);
      EXPECT_EQ(r.Bom, c.bom);
      EXPECT_EQ(r.TabLines, c.tabLines);
      EXPECT_EQ(r.LongLines, c.longLines);
      EXPECT_EQ(r.Replaced, c.replaced);
      EXPECT_EQ(r.Unmapped, c.unmapped);
    }
  }
  // What a Ctrl-Z hides is counted the same from bytes as from the file.
  const std::string hidden = "a\r\n\x1A" "b\r\nc";
  testing_support::WriteBytes(dir / "P.TRK", hidden);
  std::vector<std::string> lines;
  formats::SourceReadReport file, bytes;
  ASSERT_EQ(formats::ReadSourceLines(dir / "P.TRK", formats::kSourceLineWidth, lines, &file), platform::kIoOk);
  EXPECT_EQ(formats::SourceLinesOfBytes(hidden, formats::kSourceLineWidth, &bytes), lines);
  EXPECT_EQ(bytes.LinesAfterCtrlZ, file.LinesAfterCtrlZ);
  // The two hidden lines are b and c; the last counts although no line end closes it.
  EXPECT_EQ(file.LinesAfterCtrlZ, 2u);
}

TEST_F(Formats, FailedReadsCloseTheFileAndKeepTheTable) {
  // Two whole records of five bytes. ODD.LNK below lacks the last byte, so it holds one record and
  // four bytes of a second.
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
  // A record that none of the files holds, so a table that was cleared or partly filled cannot
  // pass for an untouched one.
  const std::vector<formats::LinkRecord> before = {{9, 9, 9}};
  const size_t openBefore = OpenFiles();
  for (const Case& c : cases) {
    platform::ClearFaults();
    // The errno is the same at every step and has its own result code, so the check shows that the
    // reader hands on the real cause wherever it fails.
    if (c.failAt != 0) platform::SetFaultPlan({c.failAt, platform::FaultKind::Errno, EMFILE, false});
    std::vector<formats::LinkRecord> records = before;
    EXPECT_EQ(formats::ReadLinkMap(dir / c.file, records), c.want) << c.what;
    // This holds even when the close fails, after all records have been read: the caller's table
    // may change only once the close has succeeded.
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
  // A failure for another reason, such as too many open files, must not pass for a missing file,
  // so every other code below 200 has to give false.
  for (platform::IoResult r = 0; r < 200; ++r) {
    EXPECT_EQ(formats::Absent(r), r == platform::kIoFileNotFound || r == platform::kIoPathNotFound) << int(r);
  }
}

}  // namespace
