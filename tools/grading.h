// Grading one student's folder against a cases file, and the grades as a table row, CSV,
// JSON, a gradebook's CSV and one results file per student. A student's folder is only read:
// the program is assembled in memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "grading/case_runner.h"
#include "tools/cases_file.h"

namespace tools {

using grading::CaseResult;
using grading::FoundValue;
using grading::Verdict;

enum class StudentStatus : uint8_t {
  Assembled,
  SourceErrors,    // the assembler listed errors
  NoProgram,       // no PROGRAM.TRK in the folder
  NotAFile,        // PROGRAM.TRK is a folder, a FIFO, a device
  TooLarge,        // PROGRAM.TRK is larger than any source
  Ambiguous,       // several names differ from PROGRAM.TRK only in case, none exactly
  Unreadable,      // the student's folder cannot be read
  Failed,          // the grader itself could not work
  Link,            // PROGRAM.TRK is a symbolic link: not graded
  FileUnreadable,  // PROGRAM.TRK is there but cannot be read
  TimedOut,        // the grader took longer than the time limit
};

struct SourceError {
  uint32_t line = 0;
  std::string message;
};

struct StudentResult {
  StudentStatus status = StudentStatus::Failed;
  uint32_t errors = 0;                   // SourceErrors
  std::vector<SourceError> errorLines;   // SourceErrors: each error with its line
  std::string detail;                    // Unreadable, FileUnreadable, Failed, TimedOut: why
  std::vector<CaseResult> cases;         // Assembled: one per case
};

// No source of a 512-word program comes near this; a larger file is not read at all.
constexpr size_t kLargestSource = size_t{4} << 20;

StudentResult GradeStudent(const std::string& folder, const CaseSet& set);

// A row that makes the run fail as a whole (exit 3): a folder that cannot be read, or a
// grader that could not work. A student's own file is that student's status only.
bool UnreadableRow(const StudentResult& r);

// The result as bytes between grader processes, and back.
std::string Encode(const StudentResult& r);
bool Decode(std::string_view bytes, StudentResult& r);

// The mark in hundredths: the scale times the weights of the cases passed over all weights.
uint64_t MarkHundredths(const CaseSet& set, const StudentResult& r);
// Hundredths with two decimals ("7.50").
std::string HundredthsText(uint64_t hundredths);

// A folder's name as every report shows it: as it is when it is UTF-8 without "\"; otherwise
// each "\" doubled and each byte that is not UTF-8 as \xNN, so that no two names look alike.
std::string FolderText(std::string_view folder);

// Reports.
std::string TableRow(const std::string& folder, const CaseSet& set, const StudentResult& r);
std::string TableSummary(const CaseSet& set, const std::vector<StudentResult>& results);
std::string CsvHeader(const CaseSet& set);
std::string CsvRow(const std::string& folder, const CaseSet& set, const StudentResult& r);
// The last record of a CSV report: how many passed each case and the mean mark; `part` is
// "" or "K/N" for a shard.
std::string CsvSummary(const CaseSet& set, const std::vector<StudentResult>& results, std::string_view part);
std::string JsonReport(const CaseSet& set, const std::vector<std::string>& folders,
                       const std::vector<StudentResult>& results);

// What the student reads about the grade: the status, the assembler's errors, and the cases
// as the simulator's check shows them (hidden cases without their names).
std::string FeedbackText(const CaseSet& set, const StudentResult& r);

// The gradebooks. A Moodle assignment download names each folder
// "Nombre Apellidos_123456_assignsubmission_file_": the participant's number and name.
struct Participant {
  std::string identifier;  // "Participant 123456", or the folder's own name
  std::string fullName;    // "Nombre Apellidos", or empty
};
Participant ParticipantOf(const std::string& folder);
std::string MoodleHeader();
std::string MoodleRow(const std::string& folder, const CaseSet& set, const StudentResult& r);
// A Gradescope results.json for one student.
std::string GradescopeResults(const CaseSet& set, const StudentResult& r);

// Parses CSV text (RFC 4180: quoted fields, "" for a quote, CR LF or LF between records).
// False on a quote that never closes.
bool ParseCsv(std::string_view text, std::vector<std::vector<std::string>>& records);

}  // namespace tools
