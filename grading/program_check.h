// The simulator's check of a program against the cases file beside its source: the file found
// whatever its case, the source assembled in memory as the grader assembles it, every case run.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "assembler/assembler.h"
#include "grading/case_runner.h"
#include "grading/cases_file.h"

namespace grading {

// The suffix of a cases file beside a program's source.
inline constexpr const char* kCasesSuffix = ".CAS";

enum class CheckOutcome {
  NoCases,       // no cases file: `casesPath` says where one is looked for
  CasesProblem,  // the cases file cannot be read or understood: `problems`
  NoSource,      // the source cannot be read: `detail`
  SourceErrors,  // the source does not assemble: `errors`
  Checked,       // every case ran: `results`
};

struct ProgramCheck {
  CheckOutcome outcome = CheckOutcome::NoCases;
  std::string casesPath;
  std::string sourcePath;
  std::vector<CasesProblem> problems;
  std::string detail;
  size_t errors = 0;
  CaseSet set;
  assembler::Assembly program;
  std::vector<CaseResult> results;
};

// Checks the program of base name `baseName` (a folder may come before it). Nothing is written.
ProgramCheck CheckProgram(const std::string& baseName);

// The first case that fails and may be shown to the student, or set.cases.size().
size_t FirstVisibleFailing(const CaseSet& set, const std::vector<CaseResult>& results);

}  // namespace grading
