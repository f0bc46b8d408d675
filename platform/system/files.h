// The file layer: text files by line, files of fixed-size records, length and deletion,
// each operation answering with an I/O result code; and the seam a test layer fails them at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// 0 for success; otherwise the numbering of the disk operating system's errors.
using IoResult = uint8_t;
constexpr IoResult kIoOk = 0;
constexpr IoResult kIoFileNotFound = 2;
constexpr IoResult kIoPathNotFound = 3;
constexpr IoResult kIoTooManyOpenFiles = 4;
constexpr IoResult kIoAccessDenied = 5;
constexpr IoResult kIoInvalidAccess = 12;
constexpr IoResult kIoShortRead = 100;
constexpr IoResult kIoDiskFull = 101;  // also a short write

// ENOENT 2, ENOTDIR 3, EMFILE/ENFILE 4, EACCES/EPERM/EROFS/EISDIR 5, EINVAL 12,
// ENOSPC/EDQUOT 101; any other error keeps a non-zero code of its own.
IoResult IoResultFromErrno(int err);

// A text file read line by line. A line ends at CR, CR LF or a lone LF; Ctrl-Z (26) or the
// physical end ends the text.
struct TextReader {
  int fd = -1;
  std::vector<char> buffer;
  size_t pos = 0;
  size_t end = 0;
  bool physicalEnd = false;
  bool ctrlZ = false;
  IoResult pending = kIoOk;  // a read failure met while looking ahead
};
IoResult OpenTextRead(const std::string& name, TextReader& reader);
// True at the end of the text (no further line).
bool TextAtEnd(TextReader& reader);
// Reads the next line; keeps its first `keep` characters and skips the rest of it.
IoResult ReadTextLine(TextReader& reader, size_t keep, std::string& line);
IoResult CloseTextRead(TextReader& reader);
// Once TextAtEnd has stopped at a Ctrl-Z: how many lines of the file lie after it, unread
// (0 when nothing but line ends and further Ctrl-Z follow). Reads to the file's end.
IoResult CountLinesAfterCtrlZ(TextReader& reader, uint64_t& lines);

// A text file written line by line, each line followed by CR LF.
struct TextWriter {
  int fd = -1;
  std::string path;      // the file the text is for
  std::string tempPath;  // non-empty while writing a replacement
};
// Creates (or empties) the file and writes straight into it.
IoResult CreateText(const std::string& name, TextWriter& writer);
// Writes into a temporary file beside `name`; CloseTextWrite flushes it to disk and renames
// it over `name`, so the old file stays whole until the new one is complete.
IoResult CreateTextReplacing(const std::string& name, TextWriter& writer);
IoResult WriteTextLine(TextWriter& writer, std::string_view text);
// On failure of a replacing writer the temporary file is removed and `name` is untouched.
IoResult CloseTextWrite(TextWriter& writer);
// Gives up a writer: closes it and removes a temporary file; the target is untouched.
void AbandonTextWrite(TextWriter& writer);
// Removes the hidden names of every replacement not yet in its place, so that a program told
// to end meanwhile leaves none behind (its targets stay as they were). Uses only unlink: a
// shutdown hook may call it from a signal handler.
void RemoveReplacementsInFlight();

// A file of fixed-size records.
struct RecordFile {
  int fd = -1;
  size_t recordSize = 1;
  std::string path;      // the file the records are for
  std::string tempPath;  // non-empty while writing a replacement
};
enum class RecordAccess { ReadOnly, ReadWrite };
IoResult CreateRecordFile(const std::string& name, size_t recordSize, RecordFile& file);
IoResult OpenRecordFile(const std::string& name, size_t recordSize, RecordAccess access,
                        RecordFile& file);
IoResult SeekRecord(RecordFile& file, uint64_t recordNumber);
// Reads `count` records; fewer is a short read (100).
IoResult ReadRecords(RecordFile& file, void* records, size_t count);
// Reads up to `count` records, telling how many whole ones came (for readers that take
// the file as it is); a partial record at the end is a short read.
IoResult ReadRecordsUpTo(RecordFile& file, void* records, size_t count, size_t& got);
// Writes `count` records; fewer stored is a short write (101).
IoResult WriteRecords(RecordFile& file, const void* records, size_t count);
IoResult FileLengthBytes(RecordFile& file, uint64_t& bytes);
// For a replacement (CreateRecordFileReplacing) the close flushes the records to disk and
// renames the temporary file over the old one; on failure the old file stays whole.
IoResult CloseRecordFile(RecordFile& file);
// Creates a record file that replaces `name` only when it is closed whole, as
// CreateTextReplacing does for text.
IoResult CreateRecordFileReplacing(const std::string& name, size_t recordSize, RecordFile& file);
// Gives up a record file: closes it and removes a temporary file; the target is untouched.
void AbandonRecordFile(RecordFile& file);

IoResult DeleteFile(const std::string& name);

// What a name stands for before anything is opened: only a regular file (or nothing yet,
// in a folder that exists) can be a program's file. Links are followed.
enum class PathKind {
  Missing,        // no such file; its folder exists
  MissingFolder,  // the folder the name lies in does not exist (or is not a folder)
  RegularFile,
  Folder,
  Other,          // a FIFO, a device, a socket
  Unreachable,    // a name that cannot be looked at (no permission on its folder, a loop)
};
PathKind KindOfPath(const std::string& name);

// The time of the last change of the file's data, in nanoseconds since the epoch; false
// when the file cannot be looked at. Not a fault point: it only informs. Under a layer that
// keeps whole seconds (as some file systems do) the time comes cut to its second.
bool ModificationTime(const std::string& name, int64_t& nanoseconds);

// Whether a replacing writer could take `name`'s place: its folder takes new files and the
// file, where there is one, may be written.
bool CanReplace(const std::string& name);

// Whether two names, links followed, are one file that exists (the same inode). Not a fault
// point: it only looks.
bool NameOneFile(const std::string& a, const std::string& b);

// A name found whatever the letter case of its file part, suffix included: the exact
// spelling when it exists, otherwise the one entry of its folder whose name differs from the
// file part only in case. The folder part stays as written. Not a fault point: it only looks.
enum class CaseMatch {
  Exact,       // the name as written exists
  OtherCase,   // one entry differs from it only in case
  None,        // nothing of that name in any case
  Several,     // more than one entry differs from it only in case; none is guessed
  Unreadable,  // the name or its folder cannot be looked at
};
struct FoundName {
  CaseMatch match = CaseMatch::None;
  std::string path;  // the entry found; as written when none or several match
  int error = 0;     // Unreadable: the system's error number
};
FoundName FindIgnoringCase(const std::string& path);
// The name to open for `path`: the entry FindIgnoringCase finds, else `path` as written.
std::string FileIgnoringCase(const std::string& path);

// What a name is, looked at without opening it (so that a FIFO or a device never blocks the
// caller). Links are followed. Not a fault point: it only informs.
enum class ProbeKind { Missing, Regular, Folder, Other, Unreadable };
struct FileProbe {
  ProbeKind kind = ProbeKind::Missing;
  int error = 0;           // Missing, Unreadable: the system's error number
  uint64_t bytes = 0;      // Regular: its length
  int64_t modifiedNs = 0;  // Regular: the last change of its data, in ns since the epoch
};
FileProbe ProbeFile(const std::string& name);
// Whether the name itself is a symbolic link (the link is not followed).
bool IsSymbolicLink(const std::string& name);
// Creates the folder `name` if it is not there yet; 0, or the system's error number.
int MakeFolder(const std::string& name);

// Reads the regular file `name` whole, at most `limit` bytes. It opens without blocking and
// checks the open file, so a FIFO or a device put under the name since it was probed is
// refused rather than waited on. One file operation for the layer beneath.
enum class WholeRead { Ok, NotAFile, TooLarge, Failed };
struct WholeReadResult {
  WholeRead outcome = WholeRead::Ok;
  int error = 0;  // Failed: the system's error number
};
WholeReadResult ReadWholeFile(const std::string& name, size_t limit, std::string& bytes);

// The seam under the file operations: a layer that tests put in (tests/doubles/fault_plan.h, as a
// test file system would be) is asked before every operation above that touches the system,
// and may make it fail. The program runs without one.
struct FileLayer {
  bool (*fails)() = nullptr;           // counts the operation; true when it is to fail
  IoResult (*failure)() = nullptr;     // the result of a failing operation
  bool (*writesShort)() = nullptr;     // a failing write stores part of its data
  int (*failureError)() = nullptr;     // the system's error number of a failing operation
  bool (*refusesUnnamed)() = nullptr;  // no unnamed temporary files here (not an operation)
  bool (*wholeSeconds)() = nullptr;    // file times keep whole seconds here (not an operation)
};
void SetFileLayer(const FileLayer* layer);  // nullptr: none
// Counts one operation of another device (a print job) with the file operations: true
// when the layer makes it fail.
bool DeviceOperationFails();

}  // namespace platform
