// The check the simulator runs with V: the cases file and the source read whole, nothing written.
#include "grading/program_check.h"


#include "formats/file_names.h"
#include "formats/source_text.h"
#include "platform/system/files.h"

namespace grading {
namespace {

// No cases file or source of a 512-word program comes near this.
constexpr size_t kLargestFile = size_t{4} << 20;

constexpr const char* kUnreadable = "no se puede leer el fichero";
constexpr const char* kNotAFile = "no es un fichero";
constexpr const char* kTooLarge = "es demasiado grande";

// A whole file, or why it cannot be had. A name that is no regular file is never opened.
bool ReadFile(const std::string& path, std::string& bytes, std::string& why) {
  const platform::FileProbe probe = platform::ProbeFile(path);
  if (probe.kind == platform::ProbeKind::Missing || probe.kind == platform::ProbeKind::Unreadable) {
    why = kUnreadable;
    return false;
  }
  if (probe.kind != platform::ProbeKind::Regular) {
    why = kNotAFile;
    return false;
  }
  const platform::WholeReadResult read = platform::ReadWholeFile(path, kLargestFile, bytes);
  switch (read.outcome) {
    case platform::WholeRead::Ok: return true;
    case platform::WholeRead::NotAFile: why = kNotAFile; return false;
    case platform::WholeRead::TooLarge: why = kTooLarge; return false;
    case platform::WholeRead::Failed: break;
  }
  why = kUnreadable;
  return false;
}

}  // namespace

ProgramCheck CheckProgram(const std::string& baseName) {
  ProgramCheck check;
  const platform::FoundName cases = platform::FindIgnoringCase(formats::SpelledFileOf(baseName, kCasesSuffix));
  check.casesPath = cases.path;
  if (cases.match == platform::CaseMatch::None) return check;
  std::string text;
  std::string why;
  if (cases.match == platform::CaseMatch::Several || !ReadFile(cases.path, text, why)) {
    check.outcome = CheckOutcome::CasesProblem;
    check.problems.push_back({0, why.empty() ? std::string(kUnreadable) : why});
    return check;
  }
  check.problems = ReadCases(text, check.set);
  if (!check.problems.empty()) {
    check.outcome = CheckOutcome::CasesProblem;
    return check;
  }
  check.sourcePath = formats::SourceFileOf(baseName);
  std::string source;
  if (!ReadFile(check.sourcePath, source, check.detail)) {
    check.outcome = CheckOutcome::NoSource;
    return check;
  }
  // Assembled as the grader assembles it, so that each verdict is the one it will give.
  check.program = assembler::Assemble(formats::SplitStatementLines(source, assembler::kLineKeep));
  if (!check.program.Errors.empty()) {
    check.outcome = CheckOutcome::SourceErrors;
    check.errors = check.program.Errors.size();
    return check;
  }
  check.outcome = CheckOutcome::Checked;
  check.results = RunCases(check.set, check.program);
  return check;
}

size_t FirstVisibleFailing(const CaseSet& set, const std::vector<CaseResult>& results) {
  for (size_t k = 0; k < results.size() && k < set.cases.size(); ++k) {
    if (results[k].verdict != Verdict::Ok && !set.cases[k].hidden) return k;
  }
  return set.cases.size();
}

}  // namespace grading
