// The file layer: line ends, kept prefixes, records, result codes, safe replacement, faults.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tests/doubles/fault_plan.h"
#include "platform/system/files.h"
#include "tests/platform/test_dir.h"

namespace {

using testing_support::ReadBytes;
using testing_support::ScratchDir;
using testing_support::WriteBytes;

// Exercises the file layer on real files in scratch folders, comparing the bytes on disk and the
// result code of each step. Text goes through open, line by line reading and close, which
// ReadAllLines wraps; saving goes through SaveLines, which either closes the writer or abandons
// it. Record files work in units of a size given at opening. Fault plans stay installed across
// calls and count file operations, so a test that sets one clears it before it ends.
std::vector<std::string> ReadAllLines(const std::string& path, size_t keep) {
  platform::TextReader r;
  EXPECT_EQ(platform::OpenTextRead(path, r), platform::kIoOk);
  std::vector<std::string> lines;
  while (!platform::TextAtEnd(r)) {
    std::string line;
    EXPECT_EQ(platform::ReadTextLine(r, keep, line), platform::kIoOk);
    lines.push_back(line);
  }
  EXPECT_EQ(platform::CloseTextRead(r), platform::kIoOk);
  return lines;
}

TEST(TextReading, EveryLineEndAndCtrlZ) {
  using Lines = std::vector<std::string>;
  // A line end closes a line and does not open another, so "a\r\nb\r\n" gives two lines, and a
  // last line without an end still counts. Byte 0x1A ends the text wherever it stands: "b" before
  // it is kept, "c" after it is not. The literals are split after \x1A because a hex escape would
  // take the following c or a as further digits.
  const std::pair<std::string, Lines> cases[] = {
      {"", {}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\r\nb", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},  // LF then a lone CR: two line ends
      {"a\tb\r\n", {"a\tb"}},
      {"a\r\nb\x1A" "c\r\n", {"a", "b"}},
      {"\x1A" "abc", {}},
  };
  ScratchDir dir;
  for (const auto& [bytes, want] : cases) {
    WriteBytes(dir / "t.trk", bytes);
    EXPECT_EQ(ReadAllLines(dir / "t.trk", 80), want) << testing::PrintToString(bytes);
  }
}

// Of the 100 characters 77 are kept and the other 23 are passed over without an error. Were they
// left unread, the second line would be those 23 instead of "short".
TEST(TextReading, KeepsAPrefixAndSkipsTheRestOfTheLine) {
  ScratchDir dir;
  WriteBytes(dir / "t.trk", std::string(100, 'x') + "\r\nshort\r\n");
  const auto lines = ReadAllLines(dir / "t.trk", 77);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(77, 'x'));
  EXPECT_EQ(lines[1], "short");
}

TEST(TextReading, LongFilesCrossTheBuffer) {
  ScratchDir dir;
  std::string bytes;
  // The lines add up to 228,890 bytes, so the reader has to refill its buffer in the middle of the
  // text. A byte lost or doubled at a refill would spoil a line or change the count.
  for (int i = 0; i < 20000; ++i) bytes += "line " + std::to_string(i) + "\r\n";
  WriteBytes(dir / "big.trk", bytes);
  const auto lines = ReadAllLines(dir / "big.trk", 80);
  ASSERT_EQ(lines.size(), 20000u);
  EXPECT_EQ(lines[19999], "line 19999");
  EXPECT_EQ(lines[12345], "line 12345");
}

TEST(ResultCodes, FromErrno) {
  // Several errno values share one code: EACCES, EPERM, EROFS and EISDIR are all 5, and a full
  // disk and an exhausted quota are both 101.
  const std::pair<int, platform::IoResult> cases[] = {
      {ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4}, {ENFILE, 4}, {EACCES, 5}, {EPERM, 5},
      {EROFS, 5},  {EISDIR, 5},  {EINVAL, 12}, {ENOSPC, 101}, {EDQUOT, 101},
  };
  for (auto [err, code] : cases) EXPECT_EQ(platform::IoResultFromErrno(err), code) << err;
  // An errno outside the table must still be a failure, yet not pass for one of the codes that
  // have a meaning of their own.
  const platform::IoResult other = platform::IoResultFromErrno(EIO);
  EXPECT_NE(other, 0);
  for (platform::IoResult special : {2, 3, 4, 5, 12, 100, 101}) EXPECT_NE(other, special);
}

TEST(ResultCodes, RealFailures) {
  ScratchDir dir;
  platform::TextReader r;
  EXPECT_EQ(platform::OpenTextRead(dir / "missing.trk", r), platform::kIoFileNotFound);
  // The system reports ENOENT for a missing folder as for a missing file, so both give the same
  // code. Only a path that runs through a plain file, as below, gives path not found.
  EXPECT_EQ(platform::OpenTextRead(dir / "nodir/x.trk", r), platform::kIoFileNotFound);
  WriteBytes(dir / "plain", "x");
  EXPECT_EQ(platform::OpenTextRead(dir / "plain/x.trk", r), platform::kIoPathNotFound);
  // POSIX lets a folder be opened for reading, so this refusal cannot rest on the open call
  // failing.
  EXPECT_EQ(platform::OpenTextRead(dir.path.string(), r), platform::kIoAccessDenied);
}

TEST(Records, WriteSeekReadAndShortRead) {
  ScratchDir dir;
  platform::RecordFile f;
  ASSERT_EQ(platform::CreateRecordFile(dir / "p.obj", 2, f), platform::kIoOk);
  const uint8_t zeros[8] = {};
  ASSERT_EQ(platform::WriteRecords(f, zeros, 4), platform::kIoOk);
  // Seeking counts records from 0, not bytes: record 2 of size 2 starts at byte 4. The word
  // overwrites bytes 4 and 5, and the length stays 8.
  ASSERT_EQ(platform::SeekRecord(f, 2), platform::kIoOk);
  const uint8_t word[2] = {0x34, 0x12};
  ASSERT_EQ(platform::WriteRecords(f, word, 1), platform::kIoOk);
  uint64_t len = 0;
  ASSERT_EQ(platform::FileLengthBytes(f, len), platform::kIoOk);
  EXPECT_EQ(len, 8u);
  ASSERT_EQ(platform::CloseRecordFile(f), platform::kIoOk);
  // The explicit length 8 is needed because the expected bytes contain zeros, which would end a
  // plain C string.
  EXPECT_EQ(ReadBytes(dir / "p.obj"), std::string("\0\0\0\0\x34\x12\0\0", 8));

  ASSERT_EQ(platform::OpenRecordFile(dir / "p.obj", 2, platform::RecordAccess::ReadOnly, f), 0);
  // Room for the largest request made below: 8 records of 2 bytes is 16, and 3 records of 5 is 15.
  uint8_t buf[16];
  // The file holds 4 records, so asking for 8 is a short read and not a success.
  EXPECT_EQ(platform::ReadRecords(f, buf, 8), platform::kIoShortRead);
  ASSERT_EQ(platform::CloseRecordFile(f), platform::kIoOk);

  WriteBytes(dir / "p.lnk", std::string(7, 'x'));
  ASSERT_EQ(platform::OpenRecordFile(dir / "p.lnk", 5, platform::RecordAccess::ReadOnly, f), 0);
  size_t got = 0;
  // Seven bytes hold one whole record of 5 and a remainder of 2. The count covers whole records
  // only, so it is 1 although the result is a short read.
  EXPECT_EQ(platform::ReadRecordsUpTo(f, buf, 3, got), platform::kIoShortRead);
  EXPECT_EQ(got, 1u);
  platform::CloseRecordFile(f);
}

TEST(Records, ReadOnlyFileOpensForReading) {
  ScratchDir dir;
  WriteBytes(dir / "ro.obj", std::string(1024, '\0'));
  chmod((dir / "ro.obj").c_str(), 0444);
  platform::RecordFile f;
  EXPECT_EQ(platform::OpenRecordFile(dir / "ro.obj", 2, platform::RecordAccess::ReadOnly, f), 0);
  platform::CloseRecordFile(f);
  // Root passes permission checks, so the refusal to open for writing can be tested only as
  // another user.
  if (geteuid() != 0) {
    EXPECT_EQ(platform::OpenRecordFile(dir / "ro.obj", 2, platform::RecordAccess::ReadWrite, f),
              platform::kIoAccessDenied);
  }
}


}  // namespace
namespace {

// Writes the lines through a replacing writer and returns the first failure. The loop stops as
// soon as a call fails, and the writer is then abandoned, even when it was the creation that
// failed. The result of the close is passed on because a save can still fail at that last step.
platform::IoResult SaveLines(const std::string& path, const std::vector<std::string>& lines) {
  platform::TextWriter w;
  platform::IoResult r = platform::CreateTextReplacing(path, w);
  for (size_t i = 0; r == platform::kIoOk && i < lines.size(); ++i) r = platform::WriteTextLine(w, lines[i]);
  if (r != platform::kIoOk) {
    platform::AbandonTextWrite(w);
    return r;
  }
  return platform::CloseTextWrite(w);
}

// Counts the entries directly inside the folder, whatever their kind. A result of 1 after a save
// shows that no temporary was left beside the target.
size_t FilesIn(const std::filesystem::path& dir) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

TEST(Replacing, WritesCrLfAndReplacesWhole) {
  ScratchDir dir;
  WriteBytes(dir / "p.trk", "old\r\n");
  ASSERT_EQ(SaveLines(dir / "p.trk", {"uno", "", "dos"}), platform::kIoOk);
  // An empty line still gets its CR LF, and nothing of the old content remains.
  EXPECT_EQ(ReadBytes(dir / "p.trk"), "uno\r\n\r\ndos\r\n");
  EXPECT_EQ(FilesIn(dir.path), 1u);
}

// Fails each file operation of a save in turn. For every kind of fault, n grows from 1 until the
// plan no longer triggers, which means the save finished in fewer than n operations. No count of
// operations is written down here, so the test follows the save when its steps change. In the
// persistent round the operations after the first failure fail as well, and still no temporary may
// stay behind.
TEST(Replacing, EveryFaultLeavesTheOldFileAndNoTemporary) {
  const int errors[] = {ENOSPC, EIO, EACCES, EROFS};
  for (int persistent = 0; persistent < 2; ++persistent) {
    for (int kind = 0; kind <= 4; ++kind) {
      for (uint64_t n = 1;; ++n) {
        // A new folder for every n, so that a leftover of one round cannot be counted in another.
        ScratchDir dir;
        WriteBytes(dir / "p.trk", "old\r\n");
        platform::FaultPlan plan;
        plan.failAt = n;
        plan.persistent = persistent != 0;
        // Kinds 0 to 3 index the errors table; kind 4 is the short write, which has no entry
        // there.
        if (kind == 4) plan.kind = platform::FaultKind::ShortWrite;
        else plan.error = errors[kind];
        platform::SetFaultPlan(plan);
        const platform::IoResult r = SaveLines(dir / "p.trk", {"nuevo texto", "de dos lineas"});
        const bool triggered = platform::FaultTriggered();
        platform::ClearFaults();
        const std::string now = ReadBytes(dir / "p.trk");
        EXPECT_EQ(FilesIn(dir.path), 1u) << "fault at " << n;
        // The fault was never reached, so this save must have succeeded in full, and the next kind
        // can begin.
        if (!triggered) {
          EXPECT_EQ(r, platform::kIoOk);
          EXPECT_EQ(now, "nuevo texto\r\nde dos lineas\r\n");
          break;
        }
        EXPECT_NE(r, platform::kIoOk) << "fault at " << n;
        EXPECT_EQ(now, "old\r\n") << "fault at " << n;
      }
    }
  }
}

TEST(Replacing, ReadOnlyFileIsNotReplaced) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
  ScratchDir dir;
  WriteBytes(dir / "p.trk", "old\r\n");
  // Renaming over a file needs write permission on its folder only, so a read-only target is
  // protected only if the layer looks at the file itself.
  chmod((dir / "p.trk").c_str(), 0444);
  EXPECT_EQ(SaveLines(dir / "p.trk", {"x"}), platform::kIoAccessDenied);
  EXPECT_EQ(ReadBytes(dir / "p.trk"), "old\r\n");
}

TEST(Replacing, KeepsTheFileModeAndFollowsLinks) {
  ScratchDir dir;
  WriteBytes(dir / "real.trk", "old\r\n");
  chmod((dir / "real.trk").c_str(), 0640);
  // Saving goes through the link. A plain rename onto link.trk would put a regular file in the
  // link's place and leave real.trk with its old text.
  std::filesystem::create_symlink(dir / "real.trk", dir / "link.trk");
  ASSERT_EQ(SaveLines(dir / "link.trk", {"new"}), platform::kIoOk);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.trk"));
  EXPECT_EQ(ReadBytes(dir / "real.trk"), "new\r\n");
  struct stat st {};
  stat((dir / "real.trk").c_str(), &st);
  // The mode 0640 has to be carried over, since a newly created file would otherwise get its mode
  // from the creation call and the umask.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(Faults, OnceOrFromThenOnAndCounted) {
  ScratchDir dir;
  WriteBytes(dir / "a", "x\r\n");
  platform::FaultPlan plan;
  // The open is operation 1, the read 2 and the close 3. Only the read fails, with the plan's
  // error whatever the operation is, so even a read can report a full disk.
  plan.failAt = 2;
  plan.error = ENOSPC;
  platform::SetFaultPlan(plan);
  platform::TextReader r;
  EXPECT_EQ(platform::OpenTextRead(dir / "a", r), platform::kIoOk);
  std::string line;
  EXPECT_EQ(platform::ReadTextLine(r, 80, line), platform::kIoDiskFull);
  EXPECT_EQ(platform::CloseTextRead(r), platform::kIoOk);
  EXPECT_EQ(platform::FileOperationCount(), 3u);

  plan.persistent = true;
  plan.error = EACCES;
  // Installing a plan starts the count again, so the open passes as operation 1. With a persistent
  // plan the close, operation 3, fails after the read.
  platform::SetFaultPlan(plan);
  EXPECT_EQ(platform::OpenTextRead(dir / "a", r), platform::kIoOk);
  EXPECT_EQ(platform::ReadTextLine(r, 80, line), platform::kIoAccessDenied);
  EXPECT_EQ(platform::CloseTextRead(r), platform::kIoAccessDenied);
  platform::ClearFaults();
  EXPECT_EQ(platform::DeleteFile(dir / "a"), platform::kIoOk);
  EXPECT_EQ(platform::DeleteFile(dir / "a"), platform::kIoFileNotFound);
}

}  // namespace

namespace {

// A FIFO blocks an ordinary open until a writer comes; a device is no program's file.
TEST(NotAFile, FifosAndDevicesAreRefusedAtOnceByEveryOpen) {
  ScratchDir dir;
  ASSERT_EQ(mkfifo((dir / "F.TRK").c_str(), 0644), 0);
  for (const std::string& name : {dir / "F.TRK", std::string("/dev/null"), std::string("/dev/zero")}) {
    SCOPED_TRACE(name);
    platform::TextReader reader;
    EXPECT_EQ(platform::OpenTextRead(name, reader), platform::kIoAccessDenied);
    // A refused open leaves no descriptor in the reader, so there is nothing to close.
    EXPECT_EQ(reader.fd, -1);
    platform::RecordFile file;
    EXPECT_EQ(platform::OpenRecordFile(name, 2, platform::RecordAccess::ReadOnly, file), platform::kIoAccessDenied);
    EXPECT_EQ(platform::OpenRecordFile(name, 2, platform::RecordAccess::ReadWrite, file), platform::kIoAccessDenied);
    platform::TextWriter writer;
    // For the creating calls only failure is required; which code they return is left open.
    EXPECT_NE(platform::CreateTextReplacing(name, writer), platform::kIoOk);
    EXPECT_NE(platform::CreateRecordFileReplacing(name, 5, file), platform::kIoOk);
  }
  // Creating over a FIFO with nobody reading it neither waits nor writes.
  platform::TextWriter writer;
  EXPECT_NE(platform::CreateText(dir / "F.TRK", writer), platform::kIoOk);
  // The FIFO still stands under its name, so the attempt did not put a regular file in its place.
  EXPECT_EQ(platform::KindOfPath(dir / "F.TRK"), platform::PathKind::Other);
}

TEST(NotAFile, KindOfEveryName) {
  ScratchDir dir;
  WriteBytes(dir / "A.TRK", "x");
  std::filesystem::create_directory(dir / "X.TRK");
  ASSERT_EQ(symlink((dir / "A.TRK").c_str(), (dir / "L.TRK").c_str()), 0);
  // Links are followed, so L.TRK is a regular file. Missing means that only the last part is
  // absent; when the part before it is absent or is not a folder, as in A.TRK/N.TRK, the kind is
  // MissingFolder. A bare name is looked up in the working folder.
  const std::pair<std::string, platform::PathKind> cases[] = {
      {dir / "A.TRK", platform::PathKind::RegularFile},
      {dir / "L.TRK", platform::PathKind::RegularFile},
      {dir / "N.TRK", platform::PathKind::Missing},
      {dir / "X.TRK", platform::PathKind::Folder},
      {dir / "nada/N.TRK", platform::PathKind::MissingFolder},
      {dir / "A.TRK/N.TRK", platform::PathKind::MissingFolder},
      {"/dev/null", platform::PathKind::Other},
      {"N-NOT-HERE.TRK", platform::PathKind::Missing},
  };
  for (const auto& [name, kind] : cases) EXPECT_EQ(platform::KindOfPath(name), kind) << name;
}

TEST(NotAFile, ModificationTimesInNanoseconds) {
  ScratchDir dir;
  WriteBytes(dir / "A", "x");
  // The two entries are the access time and the modification time.
  const timespec times[2] = {{1700000000, 123456789}, {1700000000, 123456789}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "A").c_str(), times, 0), 0);
  int64_t ns = 0;
  ASSERT_TRUE(platform::ModificationTime(dir / "A", ns));
  // The LL keeps the product in 64 bits; 1.7e18 would overflow a 32-bit int.
  EXPECT_EQ(ns, 1700000000LL * 1000000000 + 123456789);
  EXPECT_FALSE(platform::ModificationTime(dir / "B", ns));
}

}  // namespace

namespace {

// A name finds its file whatever the case of its file part, suffix included; the exact
// spelling first, and nothing guessed among several.
TEST(CaseIgnored, TheOneOtherSpellingIsFound) {
  // Needs a file system that tells case apart: SUMA.TRK and suma.TRK must be two files for the
  // cases with several matches.
  ScratchDir dir;
  std::filesystem::create_directory(dir / "sub");
  WriteBytes(dir / "mult.trk", "x");
  WriteBytes(dir / "SUMA.TRK", "x");
  WriteBytes(dir / "suma.TRK", "x");
  WriteBytes(dir / "Dos.Obj", "x");
  WriteBytes(dir / "DOS.obj", "x");
  WriteBytes(dir / "sub/P.lnk", "x");
  std::filesystem::create_directory(dir / "Carpeta.TRK");
  const std::string folder = dir.path.string();
  // The path is a different spelling only for OtherCase; for every other outcome it is the name as
  // asked. Suma.TRK fits two files and is exactly neither, so it is Several, while SUMA.TRK has
  // its exact file and wins despite the second one.
  const struct {
    std::string name;
    platform::CaseMatch match;
    std::string path;
  } cases[] = {
      {dir / "MULT.TRK", platform::CaseMatch::OtherCase, dir / "mult.trk"},
      {dir / "mult.trk", platform::CaseMatch::Exact, dir / "mult.trk"},
      {dir / "SUMA.TRK", platform::CaseMatch::Exact, dir / "SUMA.TRK"},
      {dir / "Suma.TRK", platform::CaseMatch::Several, dir / "Suma.TRK"},
      {dir / "DOS.OBJ", platform::CaseMatch::Several, dir / "DOS.OBJ"},
      {dir / "sub/p.LNK", platform::CaseMatch::OtherCase, dir / "sub/P.lnk"},
      {dir / "SUB/P.LNK", platform::CaseMatch::Unreadable, dir / "SUB/P.LNK"},  // only the file part
      {dir / "MULT.TRKX", platform::CaseMatch::None, dir / "MULT.TRKX"},
      {dir / "carpeta.trk", platform::CaseMatch::OtherCase, dir / "Carpeta.TRK"},
      {dir / "mult.trk/X.TRK", platform::CaseMatch::Unreadable, dir / "mult.trk/X.TRK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::FoundName found = platform::FindIgnoringCase(c.name);
    EXPECT_EQ(found.match, c.match);
    EXPECT_EQ(found.path, c.path);
    EXPECT_EQ(platform::FileIgnoringCase(c.name), c.path);
  }
  // Both names are Unreadable, and the error tells why: the folder SUB does not exist, while
  // mult.trk exists but is not a folder.
  EXPECT_EQ(platform::FindIgnoringCase(dir / "SUB/P.LNK").error, ENOENT);
  EXPECT_EQ(platform::FindIgnoringCase(dir / "mult.trk/X.TRK").error, ENOTDIR);
  // A name without a folder part is looked for in the working folder and keeps no prefix.
  const auto previous = std::filesystem::current_path();
  // The working folder belongs to the whole process, so it is restored below. The check between is
  // an EXPECT, which goes on after a failure, so the restoring line is still reached.
  std::filesystem::current_path(dir.path);
  EXPECT_EQ(platform::FileIgnoringCase("Mult.TRK"), "mult.trk");
  std::filesystem::current_path(previous);
}

TEST(CaseIgnored, ProbesTellKindLengthAndError) {
  ScratchDir dir;
  WriteBytes(dir / "A", "12345");
  std::filesystem::create_directory(dir / "D");
  const platform::FileProbe file = platform::ProbeFile(dir / "A");
  EXPECT_EQ(file.kind, platform::ProbeKind::Regular);
  EXPECT_EQ(file.bytes, 5u);
  int64_t ns = 0;
  ASSERT_TRUE(platform::ModificationTime(dir / "A", ns));
  EXPECT_EQ(file.modifiedNs, ns);
  EXPECT_EQ(platform::ProbeFile(dir / "D").kind, platform::ProbeKind::Folder);
  EXPECT_EQ(platform::ProbeFile("/dev/null").kind, platform::ProbeKind::Other);
  const platform::FileProbe missing = platform::ProbeFile(dir / "B");
  EXPECT_EQ(missing.kind, platform::ProbeKind::Missing);
  EXPECT_EQ(missing.error, ENOENT);
  // Missing covers two situations, and the error separates them: ENOENT when the name is absent,
  // ENOTDIR when a part before it is a plain file.
  const platform::FileProbe under = platform::ProbeFile(dir / "A/B");
  EXPECT_EQ(under.kind, platform::ProbeKind::Missing);
  EXPECT_EQ(under.error, ENOTDIR);
}

TEST(WholeFile, ReadsUpToALimitRefusesOtherFilesAndFailsUnderTheLayer) {
  ScratchDir dir;
  const std::string big(70000, 'x');  // more than one block of the reader
  WriteBytes(dir / "A", big);
  ASSERT_EQ(mkfifo((dir / "F").c_str(), 0644), 0);
  std::string bytes;
  platform::WholeReadResult r = platform::ReadWholeFile(dir / "A", big.size(), bytes);
  EXPECT_EQ(r.outcome, platform::WholeRead::Ok);
  EXPECT_EQ(bytes, big);
  // The limit is inclusive: 70,000 bytes pass with a limit of 70,000 and are too large for 69,999.
  EXPECT_EQ(platform::ReadWholeFile(dir / "A", big.size() - 1, bytes).outcome, platform::WholeRead::TooLarge);
  EXPECT_EQ(platform::ReadWholeFile(dir / "F", 10, bytes).outcome, platform::WholeRead::NotAFile);
  EXPECT_EQ(platform::ReadWholeFile(dir.path.string(), 10, bytes).outcome, platform::WholeRead::NotAFile);
  r = platform::ReadWholeFile(dir / "B", 10, bytes);
  EXPECT_EQ(r.outcome, platform::WholeRead::Failed);
  EXPECT_EQ(r.error, ENOENT);

  platform::FaultPlan plan;
  // A whole read counts as one operation, so the first call succeeds, the second fails and the
  // count ends at 2.
  plan.failAt = 2;
  plan.error = EACCES;
  platform::SetFaultPlan(plan);
  EXPECT_EQ(platform::ReadWholeFile(dir / "A", big.size(), bytes).outcome, platform::WholeRead::Ok);
  r = platform::ReadWholeFile(dir / "A", big.size(), bytes);
  EXPECT_EQ(r.outcome, platform::WholeRead::Failed);
  EXPECT_EQ(r.error, EACCES);
  // The earlier call had filled the string, so a failed read must empty it and not leave old
  // content.
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(platform::FileOperationCount(), 2u);
  plan.kind = platform::FaultKind::ShortWrite;
  plan.failAt = 1;
  platform::SetFaultPlan(plan);
  // A short transfer reports EIO, not the EACCES still stored in the plan.
  EXPECT_EQ(platform::ReadWholeFile(dir / "A", big.size(), bytes).error, EIO);
  platform::ClearFaults();
}

}  // namespace
