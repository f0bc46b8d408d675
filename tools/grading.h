// Grading one student's folder against a cases file, and the grades as a table row, CSV and
// JSON. A student's folder is only read: the program is assembled in memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/cases_file.h"

namespace tools {

enum class StudentStatus : uint8_t {
  Assembled,
  SourceErrors,  // the assembler listed errors
  NoProgram,     // no PROGRAM.TRK in the folder
  NotAFile,      // PROGRAM.TRK is a folder, a FIFO, a device
  TooLarge,      // PROGRAM.TRK is larger than any source
  Ambiguous,     // several names differ from PROGRAM.TRK only in case, none exactly
  Unreadable,    // the folder or its file cannot be read
  Failed,        // the grader itself could not work
};

enum class Verdict : uint8_t { Ok, WrongValue, StepLimit, EndlessLoop, MissingLabel };

struct FoundValue {
  std::string target;  // as the cases file writes it
  uint16_t found = 0;
  uint16_t expected = 0;
};

struct CaseResult {
  Verdict verdict = Verdict::Ok;
  uint64_t executed = 0;
  std::vector<FoundValue> wrong;  // WrongValue: every expectation not met
  std::string missing;            // MissingLabel: what the program does not define
};

struct StudentResult {
  StudentStatus status = StudentStatus::Failed;
  uint32_t errors = 0;         // SourceErrors
  std::string detail;          // Unreadable, Failed: why
  std::vector<CaseResult> cases;  // Assembled: one per case
};

StudentResult GradeStudent(const std::string& folder, const CaseSet& set);

// A row that makes the run fail as a whole (exit 3): a folder that cannot be read.
bool UnreadableRow(const StudentResult& r);

// The result as bytes between grader processes, and back.
std::string Encode(const StudentResult& r);
bool Decode(std::string_view bytes, StudentResult& r);

// Reports.
std::string TableRow(const std::string& folder, const CaseSet& set, const StudentResult& r);
std::string CsvHeader(const CaseSet& set);
std::string CsvRow(const std::string& folder, const CaseSet& set, const StudentResult& r);
std::string JsonReport(const CaseSet& set, const std::vector<std::string>& folders,
                       const std::vector<StudentResult>& results);

// Parses CSV text (RFC 4180: quoted fields, "" for a quote, CR LF or LF between records).
// False on a quote that never closes.
bool ParseCsv(std::string_view text, std::vector<std::vector<std::string>>& records);

}  // namespace tools
