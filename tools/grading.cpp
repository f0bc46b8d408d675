// One student graded: the program found in the folder, assembled in memory, run on every
// case; and the grades written out.
#include "tools/grading.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "assembler/assembler.h"
#include "formats/file_names.h"
#include "formats/source_text.h"
#include "tools/text_safety.h"
#include "tools/tool_support.h"

namespace tools {
namespace {

// No source of a 512-word program comes near this; a larger file is not read at all.
constexpr size_t kLargestSource = size_t{4} << 20;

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
constexpr std::string_view kMissingLabel = "falta la etiqueta ";
constexpr std::string_view kOutsideMemory = "fuera de la memoria: ";
constexpr std::string_view kInstructions = " instrucciones";
constexpr std::string_view kTotal = "total: ";
constexpr std::string_view kOf = " de ";
constexpr std::string_view kNoFolder = "no existe";
constexpr std::string_view kNotAFolder = "no es una carpeta";
constexpr std::string_view kDenied = "acceso denegado";
constexpr std::string_view kReadError = "error de lectura ";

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
  const platform::FileProbe place = platform::ProbeFile(folder);
  if (place.kind == platform::ProbeKind::Missing || place.kind == platform::ProbeKind::Unreadable) {
    failure = Status(StudentStatus::Unreadable, ReasonOf(place.error));
    return false;
  }
  if (place.kind != platform::ProbeKind::Folder) {
    failure = Status(StudentStatus::Unreadable, std::string(kNotAFolder));
    return false;
  }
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
  const platform::FileProbe probe = platform::ProbeFile(found.path);
  switch (probe.kind) {
    case platform::ProbeKind::Regular: break;
    case platform::ProbeKind::Missing:
    case platform::ProbeKind::Unreadable:
      failure = Status(StudentStatus::Unreadable, ReasonOf(probe.error));
      return false;
    case platform::ProbeKind::Folder:
    case platform::ProbeKind::Other: failure = Status(StudentStatus::NotAFile); return false;
  }
  if (probe.bytes > kLargestSource) {
    failure = Status(StudentStatus::TooLarge);
    return false;
  }
  const platform::WholeReadResult read = platform::ReadWholeFile(found.path, kLargestSource, bytes);
  switch (read.outcome) {
    case platform::WholeRead::Ok: return true;
    case platform::WholeRead::NotAFile: failure = Status(StudentStatus::NotAFile); return false;
    case platform::WholeRead::TooLarge: failure = Status(StudentStatus::TooLarge); return false;
    case platform::WholeRead::Failed: failure = Status(StudentStatus::Unreadable, ReasonOf(read.error)); return false;
  }
  return false;
}

// Where a target lies in this program, or the reason it lies nowhere.
bool Locate(const Target& t, const assembler::Assembly& symbols, uint16_t& address, std::string& missing) {
  if (t.kind != Target::Kind::Memory) return true;
  const auto found = AddressOf(t.place, &symbols);
  if (found) {
    address = *found;
    return true;
  }
  // A label that is defined, as EQU 4000 defines one, lies outside memory; it is not missing.
  if (!t.place.label.empty() && !assembler::SymbolValue(symbols, t.place.label)) {
    missing = std::string(kMissingLabel) + t.place.label;
  } else {
    missing = std::string(kOutsideMemory) + t.text;
  }
  return false;
}

uint16_t Read(const machine::MachineState& m, const Target& t, uint16_t address) {
  switch (t.kind) {
    case Target::Kind::A: return m.AC;
    case Target::Kind::CP: return m.CP;
    case Target::Kind::Memory: break;
  }
  return m.Memory[address];
}

CaseResult RunCase(const Case& c, uint64_t steps, const std::array<machine::Word12, machine::kMemoryWords>& image,
                   const assembler::Assembly& symbols) {
  CaseResult result;
  std::vector<uint16_t> inputAt(c.inputs.size());
  std::vector<uint16_t> expectedAt(c.expected.size());
  for (size_t i = 0; i < c.inputs.size(); ++i) {
    if (!Locate(c.inputs[i].target, symbols, inputAt[i], result.missing)) {
      result.verdict = Verdict::MissingLabel;
      return result;
    }
  }
  for (size_t i = 0; i < c.expected.size(); ++i) {
    if (!Locate(c.expected[i].target, symbols, expectedAt[i], result.missing)) {
      result.verdict = Verdict::MissingLabel;
      return result;
    }
  }
  // As the simulator starts a freshly loaded program, then the case's inputs in their order.
  machine::MachineState m;
  m.Memory = image;
  m.CP = 0;
  machine::ResetRegisters(m);
  for (size_t i = 0; i < c.inputs.size(); ++i) {
    const Assignment& a = c.inputs[i];
    switch (a.target.kind) {
      case Target::Kind::A: m.AC = a.value; break;
      case Target::Kind::CP: m.CP = a.value; break;
      case Target::Kind::Memory: m.Memory[inputAt[i]] = a.value; break;
    }
  }
  const RunReport run = RunProgram(m, std::nullopt, steps);
  result.executed = run.executed;
  switch (run.outcome) {
    case Outcome::StepLimit: result.verdict = Verdict::StepLimit; return result;
    case Outcome::EndlessLoop: result.verdict = Verdict::EndlessLoop; return result;
    case Outcome::Halted:
    case Outcome::ReachedAddress: break;
  }
  for (size_t i = 0; i < c.expected.size(); ++i) {
    const uint16_t found = Read(m, c.expected[i].target, expectedAt[i]);
    if (found != c.expected[i].value) {
      result.wrong.push_back(FoundValue{c.expected[i].target.text, found, c.expected[i].value});
    }
  }
  result.verdict = result.wrong.empty() ? Verdict::Ok : Verdict::WrongValue;
  return result;
}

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
    case StudentStatus::Failed: break;
  }
  return std::string(kFailed) + r.detail;
}

std::string_view StatusKey(StudentStatus s) {
  switch (s) {
    case StudentStatus::Assembled: return "ensamblado";
    case StudentStatus::SourceErrors: return "con_errores";
    case StudentStatus::NoProgram: return "sin_programa";
    case StudentStatus::NotAFile: return "no_es_fichero";
    case StudentStatus::TooLarge: return "demasiado_grande";
    case StudentStatus::Ambiguous: return "ambiguo";
    case StudentStatus::Unreadable: return "ilegible";
    case StudentStatus::Failed: break;
  }
  return "fallo";
}

std::string VerdictText(const CaseResult& c) {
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
    text += c.wrong[i].target + "=" + std::to_string(c.wrong[i].found) + std::string(kExpectedLead) +
            std::to_string(c.wrong[i].expected) + ")";
  }
  return text;
}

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
  for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutText(std::string& out, std::string_view text) {
  PutNumber(out, text.size());
  out.append(text);
}
struct Reader {
  std::string_view bytes;
  bool ok = true;
  uint64_t Number() {
    if (bytes.size() < 8) {
      ok = false;
      return 0;
    }
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    bytes.remove_prefix(8);
    return v;
  }
  std::string Text() {
    const uint64_t n = Number();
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
  if (!assembly.Errors.empty()) {
    result = Status(StudentStatus::SourceErrors);
    result.errors = static_cast<uint32_t>(assembly.Errors.size());
    return result;
  }
  result = Status(StudentStatus::Assembled);
  for (const Case& c : set.cases) result.cases.push_back(RunCase(c, set.steps, assembly.Image, assembly));
  return result;
}

bool UnreadableRow(const StudentResult& r) {
  return r.status == StudentStatus::Unreadable || r.status == StudentStatus::Failed;
}

std::string Encode(const StudentResult& r) {
  std::string out;
  PutNumber(out, static_cast<uint64_t>(r.status));
  PutNumber(out, r.errors);
  PutText(out, r.detail);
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

bool Decode(std::string_view bytes, StudentResult& r) {
  Reader in{bytes};
  r = StudentResult{};
  const uint64_t status = in.Number();
  r.errors = static_cast<uint32_t>(in.Number());
  r.detail = in.Text();
  const uint64_t cases = in.Number();
  if (!in.ok || status > static_cast<uint64_t>(StudentStatus::Failed) || cases > in.bytes.size()) return false;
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
  return in.ok && in.bytes.empty();
}

std::string TableRow(const std::string& folder, const CaseSet& set, const StudentResult& r) {
  std::string row = Echoed(folder) + ": " + Echoed(StatusText(set, r));
  if (r.status == StudentStatus::SourceErrors) row += " (" + std::to_string(r.errors) + ")";
  for (size_t k = 0; k < r.cases.size() && k < set.cases.size(); ++k) {
    row += " | " + Echoed(set.cases[k].name) + ": " + Echoed(VerdictText(r.cases[k]));
    if (r.cases[k].verdict != Verdict::MissingLabel) {
      row += ", " + std::to_string(r.cases[k].executed) + std::string(kInstructions);
    }
  }
  row += " | " + std::string(kTotal) + std::to_string(Passed(r)) + std::string(kOf) + std::to_string(set.cases.size());
  if (r.status == StudentStatus::Assembled) row += ", " + std::to_string(Executed(r)) + std::string(kInstructions);
  return row + "\n";
}

std::string CsvHeader(const CaseSet& set) {
  std::string header = "carpeta,estado,errores";
  for (const Case& c : set.cases) {
    header.append(",").append(CsvField(c.name)).append(",").append(CsvField(c.name + " (instrucciones)"));
  }
  return header + ",aciertos,casos,instrucciones";
}

std::string CsvRow(const std::string& folder, const CaseSet& set, const StudentResult& r) {
  std::string row = CsvField(folder) + "," + CsvField(StatusText(set, r)) + ",";
  if (r.status == StudentStatus::SourceErrors) row += std::to_string(r.errors);
  else if (r.status == StudentStatus::Assembled) row += "0";
  for (size_t k = 0; k < set.cases.size(); ++k) {
    if (k < r.cases.size()) {
      row.append(",").append(CsvField(VerdictText(r.cases[k]))).append(",");
      if (r.cases[k].verdict != Verdict::MissingLabel) row += std::to_string(r.cases[k].executed);
    } else {
      row += ",,";
    }
  }
  row.append(",").append(std::to_string(Passed(r))).append(",").append(std::to_string(set.cases.size())).append(",");
  if (r.status == StudentStatus::Assembled) row += std::to_string(Executed(r));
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
  Append(out, "{\"programa\":", JsonString(set.program), ",\"pasos\":", std::to_string(set.steps), ",\"casos\":[");
  for (size_t k = 0; k < set.cases.size(); ++k) Append(out, k ? "," : "", JsonString(set.cases[k].name));
  out += "],\"alumnos\":[";
  for (size_t i = 0; i < results.size() && i < folders.size(); ++i) {
    const StudentResult& r = results[i];
    Append(out, i ? "," : "", "{\"carpeta\":", JsonString(folders[i]), ",\"estado\":\"", StatusKey(r.status),
           "\",\"texto\":", JsonString(StatusText(set, r)), ",\"errores\":", std::to_string(r.errors), ",\"casos\":[");
    for (size_t k = 0; k < r.cases.size() && k < set.cases.size(); ++k) {
      const CaseResult& c = r.cases[k];
      Append(out, k ? "," : "", "{\"caso\":", JsonString(set.cases[k].name), ",\"resultado\":\"", VerdictKey(c.verdict),
             "\",\"texto\":", JsonString(VerdictText(c)), ",\"instrucciones\":", std::to_string(c.executed),
             ",\"encontrado\":[");
      for (size_t w = 0; w < c.wrong.size(); ++w) {
        Append(out, w ? "," : "", "{\"destino\":", JsonString(c.wrong[w].target), ",\"valor\":",
               std::to_string(c.wrong[w].found), ",\"esperado\":", std::to_string(c.wrong[w].expected), "}");
      }
      out += "]}";
    }
    Append(out, "],\"aciertos\":", std::to_string(Passed(r)), ",\"instrucciones\":", std::to_string(Executed(r)), "}");
  }
  out += "]}";
  return out;
}

bool ParseCsv(std::string_view text, std::vector<std::vector<std::string>>& records) {
  records.clear();
  std::vector<std::string> record;
  std::string field;
  bool quoted = false;
  bool fieldStarted = false;
  size_t i = 0;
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
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
    } else {
      field += c;
      fieldStarted = true;
      ++i;
    }
  }
  if (quoted) return false;
  if (fieldStarted || !record.empty()) endRecord();
  return true;
}

}  // namespace tools
