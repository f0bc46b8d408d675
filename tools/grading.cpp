// One student graded: the program found in the folder, assembled in memory, run on every
// case; the mark; and the grades written out for the teacher and for the gradebooks.
#include "tools/grading.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "assembler/assembler.h"
#include "grading/case_runner.h"
#include "formats/file_names.h"
#include "formats/source_text.h"
#include "tools/text_safety.h"
#include "tools/tool_support.h"

namespace tools {
namespace {

// Texts of the report.
constexpr std::string_view kAssembled = "ensamblado";
constexpr std::string_view kSourceErrors = "con errores";
constexpr std::string_view kMissing = "falta ";
constexpr std::string_view kNotAFile = " no es un fichero";
constexpr std::string_view kTooLarge = " es demasiado grande";
constexpr std::string_view kAmbiguous = "varios ficheros se llaman como ";
constexpr std::string_view kUnreadable = "no se puede leer: ";
constexpr std::string_view kFailed = "no se pudo calificar: ";
constexpr std::string_view kOk = "OK";
constexpr std::string_view kWrongValue = "valor erróneo: ";
constexpr std::string_view kExpectedLead = " (se esperaba ";
constexpr std::string_view kStepLimit = "límite de pasos";
constexpr std::string_view kEndlessLoop = "bucle sin fin";
constexpr std::string_view kLink = " es un enlace: no se califica";
constexpr std::string_view kFileUnreadable = " no se puede leer: ";
constexpr std::string_view kTimedOut = "tiempo agotado: ";
constexpr std::string_view kLineLead = "línea ";
constexpr std::string_view kWithInputs = " con ";
constexpr std::string_view kMark = "nota ";
constexpr std::string_view kSummary = "resumen: ";
constexpr std::string_view kStudents = " alumnos";
constexpr std::string_view kMeanMark = "nota media ";
constexpr std::string_view kSummaryKey = "resumen";
constexpr std::string_view kInstructions = " instrucciones";
constexpr std::string_view kTotal = "total: ";
constexpr std::string_view kOf = " de ";
constexpr std::string_view kNoFolder = "no existe";
constexpr std::string_view kNotAFolder = "no es una carpeta";
constexpr std::string_view kDenied = "acceso denegado";
constexpr std::string_view kReadError = "error de lectura ";

// Turns an errno value into the text shown after the status. Values without a text of their own
// keep their number, so error 5 reads "error de lectura (5)".
std::string ReasonOf(int error) {
  switch (error) {
    case ENOENT: return std::string(kNoFolder);
    case ENOTDIR: return std::string(kNotAFolder);
    case EACCES:
    case EPERM: return std::string(kDenied);
    default: break;
  }
  return std::string(kReadError) + "(" + std::to_string(error) + ")";
}

// Starts from a new result, so no error lines or cases from an earlier attempt can remain beside
// the status.
StudentResult Status(StudentStatus status, std::string detail = {}) {
  StudentResult r;
  r.status = status;
  r.detail = std::move(detail);
  return r;
}

// Reads the student's source, found as the simulator finds it whatever its case. A name that
// is not a regular file is never opened, so a FIFO or a device cannot block the grader.
bool ReadSource(const std::string& folder, const std::string& fileName, std::string& bytes,
                StudentResult& failure) {
  // The folder is checked before the file is looked for; otherwise a mistyped or unreadable folder
  // would be reported as a student who handed in no program. A path that exists but is not a
  // folder has no errno to explain it and gets its own text.
  const platform::FileProbe place = platform::ProbeFile(folder);
  if (place.kind == platform::ProbeKind::Missing || place.kind == platform::ProbeKind::Unreadable) {
    failure = Status(StudentStatus::Unreadable, ReasonOf(place.error));
    return false;
  }
  if (place.kind != platform::ProbeKind::Folder) {
    failure = Status(StudentStatus::Unreadable, std::string(kNotAFolder));
    return false;
  }
  // Two files whose names differ only in case are reported as ambiguous, because picking either
  // could grade the wrong one. From here on the path is the one found on disk, whose case may
  // differ from the name asked for.
  const platform::FoundName found = platform::FindIgnoringCase(folder + "/" + fileName);
  switch (found.match) {
    case platform::CaseMatch::Exact:
    case platform::CaseMatch::OtherCase: break;
    case platform::CaseMatch::None: failure = Status(StudentStatus::NoProgram); return false;
    case platform::CaseMatch::Several: failure = Status(StudentStatus::Ambiguous); return false;
    case platform::CaseMatch::Unreadable:
      failure = Status(StudentStatus::Unreadable, ReasonOf(found.error));
      return false;
  }
  // A link may point at a classmate's file: only the student's own file is graded.
  if (platform::IsSymbolicLink(found.path)) {
    failure = Status(StudentStatus::Link);
    return false;
  }
  const platform::FileProbe probe = platform::ProbeFile(found.path);
  switch (probe.kind) {
    case platform::ProbeKind::Regular: break;
    case platform::ProbeKind::Missing:
    case platform::ProbeKind::Unreadable:
      failure = Status(StudentStatus::FileUnreadable, ReasonOf(probe.error));
      return false;
    case platform::ProbeKind::Folder:
    case platform::ProbeKind::Other: failure = Status(StudentStatus::NotAFile); return false;
  }
  // The size from the probe avoids reading a huge file at all. The limit is passed to the read as
  // well, because the file can grow or be replaced between the two calls; that is also why the
  // read has its own answers for a wrong kind and a wrong size.
  if (probe.bytes > kLargestSource) {
    failure = Status(StudentStatus::TooLarge);
    return false;
  }
  const platform::WholeReadResult read = platform::ReadWholeFile(found.path, kLargestSource, bytes);
  switch (read.outcome) {
    case platform::WholeRead::Ok: return true;
    case platform::WholeRead::NotAFile: failure = Status(StudentStatus::NotAFile); return false;
    case platform::WholeRead::TooLarge: failure = Status(StudentStatus::TooLarge); return false;
    case platform::WholeRead::Failed:
      failure = Status(StudentStatus::FileUnreadable, ReasonOf(read.error));
      return false;
  }
  return false;
}

// The text for people, with the file named as the program spells it. There is no default label, so
// a compiler that warns about unhandled enumerators will point here when a status is added; until
// then it would read as a failed grading.
std::string StatusText(const CaseSet& set, const StudentResult& r) {
  const std::string file = formats::SpelledFileOf(set.program, formats::kSourceSuffix);
  switch (r.status) {
    case StudentStatus::Assembled: return std::string(kAssembled);
    case StudentStatus::SourceErrors: return std::string(kSourceErrors);
    case StudentStatus::NoProgram: return std::string(kMissing) + file;
    case StudentStatus::NotAFile: return file + std::string(kNotAFile);
    case StudentStatus::TooLarge: return file + std::string(kTooLarge);
    case StudentStatus::Ambiguous: return std::string(kAmbiguous) + file;
    case StudentStatus::Unreadable: return std::string(kUnreadable) + r.detail;
    case StudentStatus::Link: return file + std::string(kLink);
    case StudentStatus::FileUnreadable: return file + std::string(kFileUnreadable) + r.detail;
    case StudentStatus::TimedOut: return std::string(kTimedOut) + r.detail;
    case StudentStatus::Failed: break;
  }
  return std::string(kFailed) + r.detail;
}

// JsonReport writes these keys between quotes without escaping them, so they must stay free of
// quotes, backslashes and control characters. Programs that read the report can tell the outcomes
// apart by them without parsing the Spanish text.
std::string_view StatusKey(StudentStatus s) {
  switch (s) {
    case StudentStatus::Assembled: return "ensamblado";
    case StudentStatus::SourceErrors: return "con_errores";
    case StudentStatus::NoProgram: return "sin_programa";
    case StudentStatus::NotAFile: return "no_es_fichero";
    case StudentStatus::TooLarge: return "demasiado_grande";
    case StudentStatus::Ambiguous: return "ambiguo";
    case StudentStatus::Unreadable: return "ilegible";
    case StudentStatus::Link: return "enlace";
    case StudentStatus::FileUnreadable: return "fichero_ilegible";
    case StudentStatus::TimedOut: return "tiempo_agotado";
    case StudentStatus::Failed: break;
  }
  return "fallo";
}

// A wrong value lists every target that differs, for example "valor erróneo: R=41 (se esperaba
// 42)", with commas between them. For a missing label the stored text is already the whole
// message.
std::string VerdictOnly(const CaseResult& c) {
  switch (c.verdict) {
    case Verdict::Ok: return std::string(kOk);
    case Verdict::StepLimit: return std::string(kStepLimit);
    case Verdict::EndlessLoop: return std::string(kEndlessLoop);
    case Verdict::MissingLabel: return c.missing;
    case Verdict::WrongValue: break;
  }
  std::string text(kWrongValue);
  for (size_t i = 0; i < c.wrong.size(); ++i) {
    if (i > 0) text += ", ";
    text.append(c.wrong[i].target).append("=").append(std::to_string(c.wrong[i].found)).append(kExpectedLead);
    text.append(std::to_string(c.wrong[i].expected)).append(")");
  }
  return text;
}

// A case not passed names the inputs it failed on, so the teacher can try them.
std::string VerdictText(const Case& k, const CaseResult& c) {
  std::string text = VerdictOnly(c);
  const std::string inputs = grading::InputsText(k);
  if (c.verdict != Verdict::Ok && !inputs.empty()) text.append(kWithInputs).append(inputs);
  return text;
}

std::string ErrorsText(const StudentResult& r) {
  std::string text;
  for (const SourceError& e : r.errorLines) {
    if (!text.empty()) text += "; ";
    // A view is trimmed, not the stored message, so the padding at the end of the assembler's
    // texts disappears here while the result itself stays as it was. Several errors come out as
    // "línea 3: ...; línea 7: ...".
    std::string_view message = e.message;
    while (!message.empty() && message.back() == ' ') message.remove_suffix(1);
    text.append(kLineLead).append(std::to_string(e.line)).append(": ").append(message);
  }
  return text;
}

// Like the status keys, these go into the JSON report unescaped.
std::string_view VerdictKey(Verdict v) {
  switch (v) {
    case Verdict::Ok: return "ok";
    case Verdict::WrongValue: return "valor_erroneo";
    case Verdict::StepLimit: return "limite_de_pasos";
    case Verdict::EndlessLoop: return "bucle_sin_fin";
    case Verdict::MissingLabel: break;
  }
  return "falta_etiqueta";
}

// Can be 0, when there are no cases or every weight is 0. Whoever divides by it must test for that
// first, as MarkHundredths and GradescopeResults do.
uint64_t TotalWeight(const CaseSet& set) {
  uint64_t total = 0;
  for (const Case& c : set.cases) total += c.weight;
  return total;
}

// Counts cases, not weights: with weights 3 and 1, passing only the first gives 1 of 2 here but
// three quarters of the mark.
size_t Passed(const StudentResult& r) {
  size_t ok = 0;
  for (const CaseResult& c : r.cases) ok += c.verdict == Verdict::Ok ? 1 : 0;
  return ok;
}

uint64_t Executed(const StudentResult& r) {
  uint64_t total = 0;
  for (const CaseResult& c : r.cases) total += c.executed;
  return total;
}

// ---- bytes between processes ----

void PutNumber(std::string& out, uint64_t v) {
  // Always eight bytes, the low one first, whatever the machine's own byte order: 258 is written
  // as 02 01 and six zeros.
  for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
// The length goes before the text, so the text may hold any byte, zeros included, and needs no
// escaping or end mark.
void PutText(std::string& out, std::string_view text) {
  PutNumber(out, text.size());
  out.append(text);
}
// Takes values off the front of `bytes` in the order PutNumber and PutText wrote them. Once ok is
// false nothing sets it back, so a caller can make several reads and test it once. A failed read
// returns 0 or an empty text, which means nothing until ok has been tested.
struct Reader {
  std::string_view bytes;
  bool ok = true;
  uint64_t Number() {
    if (bytes.size() < 8) {
      ok = false;
      return 0;
    }
    uint64_t v = 0;
    // The step through unsigned char matters where char is signed: a byte such as 0xFF would
    // otherwise widen to 64 one bits and spoil all the higher bytes.
    for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    bytes.remove_prefix(8);
    return v;
  }
  std::string Text() {
    const uint64_t n = Number();
    // n is compared with what is left after the length itself was taken. Without the test,
    // remove_prefix could go past the end of the view, which is undefined.
    if (!ok || n > bytes.size()) {
      ok = false;
      return {};
    }
    std::string t(bytes.substr(0, n));
    bytes.remove_prefix(n);
    return t;
  }
};

}  // namespace

StudentResult GradeStudent(const std::string& folder, const CaseSet& set) {
  std::string bytes;
  StudentResult result;
  if (!ReadSource(folder, formats::SpelledFileOf(set.program, formats::kSourceSuffix), bytes, result)) return result;
  // The program is assembled exactly as the editor loads it and F3 assembles it.
  const assembler::Assembly assembly =
      assembler::Assemble(formats::SourceLinesOfBytes(bytes, formats::kSourceLineWidth));
  // A single error is enough to stop: no case is run, the list of cases stays empty and the mark
  // is therefore 0.
  if (!assembly.Errors.empty()) {
    result = Status(StudentStatus::SourceErrors);
    result.errors = static_cast<uint32_t>(assembly.Errors.size());
    for (const assembler::ErrorEntry& e : assembly.Errors) {
      // The message is looked up now because the result carries text, not assembler codes, and
      // Encode can then pass it on as it is.
      result.errorLines.push_back({e.LineNo, std::string(assembler::ErrorMessage(e.Code))});
    }
    return result;
  }
  result = Status(StudentStatus::Assembled);
  result.cases = grading::RunCases(set, assembly);
  return result;
}

// True for a folder that could not be read or a grading that failed. A source file that could not
// be read inside a good folder (FileUnreadable) and a timeout do not count.
bool UnreadableRow(const StudentResult& r) {
  return r.status == StudentStatus::Unreadable || r.status == StudentStatus::Failed;
}

// Decode reads these fields back in exactly this order and the bytes carry no tags or version, so
// the two functions must change together. Statuses and verdicts travel as their numeric values, so
// both sides must also agree on the order of the enumerators.
std::string Encode(const StudentResult& r) {
  std::string out;
  PutNumber(out, static_cast<uint64_t>(r.status));
  PutNumber(out, r.errors);
  PutText(out, r.detail);
  PutNumber(out, r.errorLines.size());
  for (const SourceError& e : r.errorLines) {
    PutNumber(out, e.line);
    PutText(out, e.message);
  }
  PutNumber(out, r.cases.size());
  for (const CaseResult& c : r.cases) {
    PutNumber(out, static_cast<uint64_t>(c.verdict));
    PutNumber(out, c.executed);
    PutText(out, c.missing);
    PutNumber(out, c.wrong.size());
    for (const FoundValue& f : c.wrong) {
      PutText(out, f.target);
      PutNumber(out, f.found);
      PutNumber(out, f.expected);
    }
  }
  return out;
}

// Returns true only when everything was read and nothing was left over. On false r may be partly
// filled and must not be used.
bool Decode(std::string_view bytes, StudentResult& r) {
  Reader in{bytes};
  r = StudentResult{};
  const uint64_t status = in.Number();
  r.errors = static_cast<uint32_t>(in.Number());
  r.detail = in.Text();
  const uint64_t errorLines = in.Number();
  // Every entry takes at least 16 bytes, so a count greater than the bytes left cannot be right.
  // Refusing it here keeps a damaged count from driving a huge loop; a smaller wrong count ends at
  // the first read that fails.
  if (!in.ok || errorLines > in.bytes.size()) return false;
  for (uint64_t k = 0; k < errorLines && in.ok; ++k) {
    SourceError e;
    e.line = static_cast<uint32_t>(in.Number());
    e.message = in.Text();
    r.errorLines.push_back(std::move(e));
  }
  const uint64_t cases = in.Number();
  // The number becomes a StudentStatus only after this test. TimedOut is taken as the highest
  // value, so a status added after it would be refused until the limit is moved; the verdict test
  // below depends on MissingLabel in the same way.
  if (!in.ok || status > static_cast<uint64_t>(StudentStatus::TimedOut) || cases > in.bytes.size()) return false;
  r.status = static_cast<StudentStatus>(status);
  for (uint64_t k = 0; k < cases && in.ok; ++k) {
    CaseResult c;
    const uint64_t verdict = in.Number();
    c.executed = in.Number();
    c.missing = in.Text();
    const uint64_t wrong = in.Number();
    if (!in.ok || verdict > static_cast<uint64_t>(Verdict::MissingLabel) || wrong > in.bytes.size()) return false;
    c.verdict = static_cast<Verdict>(verdict);
    for (uint64_t w = 0; w < wrong && in.ok; ++w) {
      FoundValue f;
      f.target = in.Text();
      f.found = static_cast<uint16_t>(in.Number());
      f.expected = static_cast<uint16_t>(in.Number());
      c.wrong.push_back(std::move(f));
    }
    r.cases.push_back(std::move(c));
  }
  // Bytes left at the end mean that the writer and the reader disagree about the layout, even if
  // every single read succeeded.
  return in.ok && in.bytes.empty();
}

// The mark in whole hundredths, so that no floating point enters the grades. With scale 10, three
// cases of weight 1 and two passed, it is (200 * 10 * 2 + 3) / 6 = 667, shown as 6.67. Anything
// that did not assemble gets 0, and so does a set whose weights add up to 0, which could not be
// divided by.
uint64_t MarkHundredths(const CaseSet& set, const StudentResult& r) {
  const uint64_t total = TotalWeight(set);
  if (total == 0 || r.status != StudentStatus::Assembled) return 0;
  uint64_t passed = 0;
  // Both lengths are tested because results are matched to cases by position alone and nothing
  // here guarantees that the two lists are equally long.
  for (size_t k = 0; k < r.cases.size() && k < set.cases.size(); ++k) {
    if (r.cases[k].verdict == Verdict::Ok) passed += set.cases[k].weight;
  }
  // Rounded half up to the hundredth.
  return (uint64_t{200} * set.scale * passed + total) / (2 * total);
}

// The extra zero keeps two decimals when the cents are below 10: 705 becomes 7.05 and not 7.5. The
// point is fixed, whatever the locale, so the same text also serves as a JSON number.
std::string HundredthsText(uint64_t hundredths) {
  const uint64_t cents = hundredths % 100;
  return std::to_string(hundredths / 100) + (cents < 10 ? ".0" : ".") + std::to_string(cents);
}

// Makes a folder name valid UTF-8 without letting two different names look alike. A stray byte E9
// becomes \xE9, while a folder really named with those four characters shows its backslash
// doubled. Names that are valid and have no backslash come back unchanged.
std::string FolderText(std::string_view folder) {
  if (IsUtf8(folder) && folder.find('\\') == std::string_view::npos) return std::string(folder);
  std::string text;
  size_t at = 0;
  while (at < folder.size()) {
    // The one UTF-8 sequence that begins here, when it is valid.
    const auto lead = static_cast<unsigned char>(folder[at]);
    // The lead byte only proposes a length, with 0 for a byte that cannot begin a sequence; IsUtf8
    // then decides. If the sequence is cut short or invalid, just this one byte is escaped and the
    // search resumes at the next, so valid characters after it survive.
    const size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    size_t good = length > 0 && at + length <= folder.size() && IsUtf8(folder.substr(at, length)) ? length : 0;
    if (good == 1 && folder[at] == '\\') {
      text += "\\\\";
    } else if (good > 0) {
      text.append(folder.substr(at, good));
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      const auto b = static_cast<unsigned char>(folder[at]);
      text.append("\\x").append(1, kHex[b >> 4]).append(1, kHex[b & 15]);
      good = 1;
    }
    at += good;
  }
  return text;
}

std::string TableRow(const std::string& folder, const CaseSet& set, const StudentResult& r) {
  std::string row = Echoed(FolderText(folder)) + ": " + Echoed(StatusText(set, r));
  if (r.status == StudentStatus::SourceErrors) {
    row += " (" + std::to_string(r.errors) + ")";
    if (!r.errorLines.empty()) row += ": " + Echoed(ErrorsText(r));
  }
  for (size_t k = 0; k < r.cases.size() && k < set.cases.size(); ++k) {
    row += " | " + Echoed(set.cases[k].name) + ": " + Echoed(VerdictText(set.cases[k], r.cases[k]));
    if (r.cases[k].verdict != Verdict::MissingLabel) {
      row += ", " + std::to_string(r.cases[k].executed) + std::string(kInstructions);
    }
  }
  // The total is taken from the set and not from the results, so a program that did not assemble
  // still reads 0 of all the cases.
  row += " | " + std::string(kTotal) + std::to_string(Passed(r)) + std::string(kOf) + std::to_string(set.cases.size());
  if (r.status == StudentStatus::Assembled) row += ", " + std::to_string(Executed(r)) + std::string(kInstructions);
  row.append(" | ").append(kMark).append(HundredthsText(MarkHundredths(set, r)));
  return row + "\n";
}

namespace {

struct ClassSummary {
  std::vector<size_t> passed;  // per case
  uint64_t meanHundredths = 0;
};

ClassSummary Summarize(const CaseSet& set, const std::vector<StudentResult>& results) {
  ClassSummary s;
  s.passed.assign(set.cases.size(), 0);
  uint64_t sum = 0;
  for (const StudentResult& r : results) {
    for (size_t k = 0; k < r.cases.size() && k < set.cases.size(); ++k) {
      if (r.cases[k].verdict == Verdict::Ok) ++s.passed[k];
    }
    // Students without a working program add 0 but still count in the divisor below, so they lower
    // the mean.
    sum += MarkHundredths(set, r);
  }
  // The mean is taken over marks already rounded and is itself rounded half up: 667 and 500 give
  // (2 * 1167 + 2) / 4 = 584, shown as 5.84. With no students it stays 0 and nothing is divided.
  if (!results.empty()) s.meanHundredths = (2 * sum + results.size()) / (2 * results.size());
  return s;
}

}  // namespace

std::string TableSummary(const CaseSet& set, const std::vector<StudentResult>& results) {
  const ClassSummary s = Summarize(set, results);
  std::string line = std::string(kSummary) + std::to_string(results.size()) + std::string(kStudents);
  for (size_t k = 0; k < set.cases.size(); ++k) {
    line.append(" | ").append(Echoed(set.cases[k].name)).append(": ").append(std::to_string(s.passed[k]));
    line.append(kOf).append(std::to_string(results.size()));
  }
  line.append(" | ").append(kMeanMark).append(HundredthsText(s.meanHundredths));
  return line + "\n";
}

// Sets the layout that CsvRow and CsvSummary must keep: three columns, two for each case and four
// at the end, so 13 for three cases. A column added here has to be added in both of them.
std::string CsvHeader(const CaseSet& set) {
  std::string header = "carpeta,estado,errores";
  for (const Case& c : set.cases) {
    header.append(",").append(CsvField(c.name)).append(",").append(CsvField(c.name + " (instrucciones)"));
  }
  return header + ",aciertos,casos,instrucciones,nota";
}

std::string CsvRow(const std::string& folder, const CaseSet& set, const StudentResult& r) {
  std::string status = StatusText(set, r);
  if (!r.errorLines.empty()) status += ": " + ErrorsText(r);
  std::string row = CsvField(FolderText(folder)) + "," + CsvField(status) + ",";
  // The error count is 0 only for a program that assembled. For a missing or unreadable one the
  // cell stays empty, because nothing was ever checked.
  if (r.status == StudentStatus::SourceErrors) row += std::to_string(r.errors);
  else if (r.status == StudentStatus::Assembled) row += "0";
  for (size_t k = 0; k < set.cases.size(); ++k) {
    if (k < r.cases.size()) {
      row.append(",").append(CsvField(VerdictText(set.cases[k], r.cases[k]))).append(",");
      if (r.cases[k].verdict != Verdict::MissingLabel) row += std::to_string(r.cases[k].executed);
    } else {
      // A case without a result still takes its two columns, empty, so that the totals stay under
      // their headings.
      row += ",,";
    }
  }
  row.append(",").append(std::to_string(Passed(r))).append(",").append(std::to_string(set.cases.size())).append(",");
  if (r.status == StudentStatus::Assembled) row += std::to_string(Executed(r));
  row.append(",").append(HundredthsText(MarkHundredths(set, r)));
  return row;
}

std::string CsvSummary(const CaseSet& set, const std::vector<StudentResult>& results, std::string_view part) {
  const ClassSummary s = Summarize(set, results);
  std::string key(kSummaryKey);
  if (!part.empty()) key.append(" ").append(part);
  // The summary borrows the columns of a student's row: the folder is empty, the status holds the
  // key and the errors column holds the number of students. Each case then gives its passes and an
  // empty instruction count, and the last column holds the mean mark.
  std::string row(",");
  row.append(CsvField(key)).append(",").append(std::to_string(results.size()));
  for (size_t k = 0; k < set.cases.size(); ++k) row.append(",").append(std::to_string(s.passed[k])).append(",");
  row.append(",,").append(std::to_string(set.cases.size())).append(",,").append(HundredthsText(s.meanHundredths));
  return row;
}

// Appends each part in turn: GCC 12 at -O3 takes long chains of + on strings for overlapping
// copies (GCC bug 105329).
template <typename... Parts>
void Append(std::string& out, const Parts&... parts) {
  (out.append(parts), ...);
}

std::string JsonReport(const CaseSet& set, const std::vector<std::string>& folders,
                       const std::vector<StudentResult>& results) {
  std::string out;
  Append(out, "{\"programa\":", JsonString(set.program), ",\"pasos\":", std::to_string(set.steps),
         ",\"nota_maxima\":", std::to_string(set.scale), ",\"casos\":[");
  // Names, weights and, in the summary, the passes are separate arrays in the same order, so a
  // reader joins them by position.
  for (size_t k = 0; k < set.cases.size(); ++k) Append(out, k ? "," : "", JsonString(set.cases[k].name));
  out += "],\"pesos\":[";
  for (size_t k = 0; k < set.cases.size(); ++k) Append(out, k ? "," : "", std::to_string(set.cases[k].weight));
  out += "],\"alumnos\":[";
  for (size_t i = 0; i < results.size() && i < folders.size(); ++i) {
    const StudentResult& r = results[i];
    Append(out, i ? "," : "", "{\"carpeta\":", JsonString(FolderText(folders[i])), ",\"estado\":\"", StatusKey(r.status),
           "\",\"texto\":", JsonString(StatusText(set, r)), ",\"errores\":", std::to_string(r.errors),
           ",\"lineas_con_errores\":[");
    for (size_t e = 0; e < r.errorLines.size(); ++e) {
      Append(out, e ? "," : "", "{\"linea\":", std::to_string(r.errorLines[e].line), ",\"mensaje\":",
             JsonString(r.errorLines[e].message), "}");
    }
    out += "],\"casos\":[";
    for (size_t k = 0; k < r.cases.size() && k < set.cases.size(); ++k) {
      const CaseResult& c = r.cases[k];
      Append(out, k ? "," : "", "{\"caso\":", JsonString(set.cases[k].name), ",\"resultado\":\"", VerdictKey(c.verdict),
             "\",\"texto\":", JsonString(VerdictText(set.cases[k], c)), ",\"instrucciones\":", std::to_string(c.executed),
             ",\"entradas\":", JsonString(grading::InputsText(set.cases[k])), ",\"encontrado\":[");
      for (size_t w = 0; w < c.wrong.size(); ++w) {
        Append(out, w ? "," : "", "{\"destino\":", JsonString(c.wrong[w].target), ",\"valor\":",
               std::to_string(c.wrong[w].found), ",\"esperado\":", std::to_string(c.wrong[w].expected), "}");
      }
      out += "]}";
    }
    Append(out, "],\"aciertos\":", std::to_string(Passed(r)), ",\"instrucciones\":", std::to_string(Executed(r)),
           ",\"nota\":", HundredthsText(MarkHundredths(set, r)), "}");
  }
  const ClassSummary s = Summarize(set, results);
  Append(out, "],\"resumen\":{\"alumnos\":", std::to_string(results.size()), ",\"aprobados_por_caso\":[");
  for (size_t k = 0; k < s.passed.size(); ++k) Append(out, k ? "," : "", std::to_string(s.passed[k]));
  Append(out, "],\"nota_media\":", HundredthsText(s.meanHundredths), "}}");
  return out;
}

std::string FeedbackText(const CaseSet& set, const StudentResult& r) {
  std::string text = StatusText(set, r);
  if (!r.errorLines.empty()) text += ": " + ErrorsText(r);
  // Only an assembled program has case results to explain. The lines come from StudentLines and
  // not from the verdict texts the teacher sees, so a change to VerdictText does not reach this
  // feedback.
  if (r.status == StudentStatus::Assembled) {
    for (const std::string& line : grading::StudentLines(set, r.cases)) text.append("; ").append(line);
  }
  text.append("; ").append(kMark).append(HundredthsText(MarkHundredths(set, r)));
  return ValidUtf8(text);
}

Participant ParticipantOf(const std::string& folder) {
  // Trailing slashes go first, since otherwise the part after the last slash would be empty; the
  // length test keeps a lone "/" from vanishing.
  std::string_view name = folder;
  while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
  if (const size_t slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  constexpr std::string_view kMoodleTail = "_assignsubmission_";
  Participant p;
  const size_t tail = name.find(kMoodleTail);
  // The marker must not stand at the very start: with tail at 0 there would be no room for a name
  // and a number, and tail - 1 would wrap round.
  if (tail != std::string_view::npos && tail > 0) {
    // The search goes backwards from the marker, so underscores inside the name do no harm. In
    // "Nombre_4821_assignsubmission_file" the marker is at 11 and the underscore at 6, which
    // leaves "4821" as the number and "Nombre" as the name.
    const size_t underscore = name.rfind('_', tail - 1);
    const std::string_view number =
        underscore == std::string_view::npos ? std::string_view{} : name.substr(underscore + 1, tail - underscore - 1);
    const bool digits = !number.empty() && std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits) {
      p.identifier = "Participant " + std::string(number);
      p.fullName = ValidUtf8(name.substr(0, underscore));
      return p;
    }
  }
  // Folders that do not follow that pattern are identified by their own name, escaped where
  // needed, and the full name stays empty.
  p.identifier = FolderText(name);
  return p;
}

std::string MoodleHeader() { return "Identifier,Full name,Grade,Maximum Grade,Feedback comments"; }

// The fields follow the order of MoodleHeader. The maximum goes through the same formatter as the
// mark, so a scale of 10 is written as 10.00.
std::string MoodleRow(const std::string& folder, const CaseSet& set, const StudentResult& r) {
  const Participant p = ParticipantOf(folder);
  return CsvField(p.identifier) + "," + CsvField(p.fullName) + "," + HundredthsText(MarkHundredths(set, r)) + "," +
         HundredthsText(uint64_t{100} * set.scale) + "," + CsvField(FeedbackText(set, r));
}

std::string GradescopeResults(const CaseSet& set, const StudentResult& r) {
  const uint64_t total = TotalWeight(set);
  std::string out;
  // The total is given explicitly and does not depend on adding up the tests, whose values are
  // rounded one by one: three equal cases on a scale of 10 are worth 3.33 each, 9.99 together,
  // while the full mark is 10.00.
  Append(out, "{\"score\":", HundredthsText(MarkHundredths(set, r)), ",\"output\":",
         JsonString(ValidUtf8(StatusText(set, r) + (r.errorLines.empty() ? "" : ": " + ErrorsText(r)))), ",\"tests\":[");
  // Goes through the cases of the set and not the results, so a program that never ran still lists
  // every test with 0 points and its status as the explanation.
  for (size_t k = 0; k < set.cases.size(); ++k) {
    const Case& c = set.cases[k];
    const uint64_t max = total == 0 ? 0 : (uint64_t{200} * set.scale * c.weight + total) / (2 * total);
    const bool passed = r.status == StudentStatus::Assembled && k < r.cases.size() && r.cases[k].verdict == Verdict::Ok;
    const std::string output = k < r.cases.size() ? VerdictText(c, r.cases[k]) : StatusText(set, r);
    // `hidden` changes only the visibility; a hidden case has its score and output written like
    // the others and counts in the total.
    Append(out, k ? "," : "", "{\"name\":", JsonString(c.name), ",\"score\":", HundredthsText(passed ? max : 0),
           ",\"max_score\":", HundredthsText(max), ",\"output\":", JsonString(ValidUtf8(output)),
           ",\"visibility\":\"", c.hidden ? "hidden" : "visible", "\"}");
  }
  out += "]}";
  return out;
}

// Reads the text one character at a time, with `quoted` telling whether commas and line ends are
// data or separators. On false, records holds the ones completed before the quote that was never
// closed.
bool ParseCsv(std::string_view text, std::vector<std::vector<std::string>>& records) {
  records.clear();
  std::vector<std::string> record;
  std::string field;
  bool quoted = false;
  // Tells a field that has begun from one still empty. It stays true after a closing quote, so a
  // text that is just "" still gives one record with one empty field.
  bool fieldStarted = false;
  size_t i = 0;
  // The strings and vectors are cleared after being moved from, because a moved-from object is
  // valid but its content is unspecified. A blank line also comes through here and gives a record
  // with a single empty field.
  auto endRecord = [&] {
    record.push_back(std::move(field));
    field.clear();
    records.push_back(std::move(record));
    record.clear();
    fieldStarted = false;
  };
  while (i < text.size()) {
    const char c = text[i];
    if (quoted) {
      // Two quotes in a row stand for one, so "a""b" reads as a"b. This test must come before the
      // one for a single quote, which would end the field at the first of the pair.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        i += 2;
      } else if (c == '"') {
        quoted = false;
        ++i;
      } else {
        field += c;
        ++i;
      }
      continue;
    }
    // A quote opens a quoted field only at its very start; later in an unquoted field it is an
    // ordinary character. Text after a closing quote is simply added, so "a"b gives ab.
    if (c == '"' && !fieldStarted) {
      quoted = fieldStarted = true;
      ++i;
    } else if (c == ',') {
      record.push_back(std::move(field));
      field.clear();
      fieldStarted = false;
      ++i;
    } else if (c == '\r' || c == '\n') {
      endRecord();
      // CR LF counts as one line end; taking the two apart would add a blank record after every
      // line. A lone CR or a lone LF also ends the record.
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
    } else {
      field += c;
      fieldStarted = true;
      ++i;
    }
  }
  if (quoted) return false;
  // Keeps a last line that has no line end, while a text that does end with one adds no empty
  // record. After a final comma the field has not begun but the record is not empty, so "a," still
  // gives two fields.
  if (fieldStarted || !record.empty()) endRecord();
  return true;
}

}  // namespace tools
