// The reader of cases files: one directive per line, ";" starts a comment, a case's name in
// double quotes, words and registers as TARGET=VALUE, a case's weight and whether it is hidden.
#include "grading/cases_file.h"

#include <set>

#include "grading/text_safety.h"

namespace grading {
namespace {

// Turns the text of a cases file into a CaseSet in a single pass. ReadCases cuts the text into
// lines, Tokens cuts a line into pieces, and the first piece picks the directive; in a case line,
// ParseAssignment reads the TARGET=VALUE pieces. A faulty line adds a problem and reading goes on,
// so one pass can report several lines. The set is filled along the way and may hold part of a
// file when problems come back.
constexpr std::string_view kProgramKeyword = "programa";
constexpr std::string_view kStepsKeyword = "pasos";
constexpr std::string_view kCaseKeyword = "caso";
constexpr std::string_view kExpectKeyword = "espera";
constexpr std::string_view kScaleKeyword = "nota";
constexpr std::string_view kWeightKeyword = "peso";
constexpr std::string_view kHiddenKeyword = "oculto";
// The text of kProgramName states this limit too, so the two change together.
constexpr size_t kProgramNameLength = 8;

// Texts of the problems.
constexpr std::string_view kNotUtf8 = "el texto no es UTF-8";
constexpr std::string_view kControlByte = "carácter de control en la línea";
constexpr std::string_view kUnknownDirective = "directiva desconocida: ";
constexpr std::string_view kProgramName =
    "programa necesita un nombre de hasta 8 letras, cifras o guiones, sin \".\"";
constexpr std::string_view kProgramRepeated = "programa repetido";
constexpr std::string_view kStepsNumber = "pasos necesita un número entero positivo";
constexpr std::string_view kStepsRepeated = "pasos repetido";
constexpr std::string_view kStepsAfterCase = "pasos va antes del primer caso";
// The 1000 here is kLargestScale written out, as the one in kWeightNumber is kLargestWeight.
constexpr std::string_view kScaleNumber = "nota necesita un número entero de 1 a 1000";
constexpr std::string_view kScaleRepeated = "nota repetido";
constexpr std::string_view kWeightNumber = "peso necesita un número entero de 1 a 1000";
constexpr std::string_view kWeightRepeated = "peso repetido";
constexpr std::string_view kHiddenRepeated = "oculto repetido";
constexpr std::string_view kCaseName = "caso necesita un nombre entre comillas: caso \"nombre\"";
constexpr std::string_view kUnclosedQuote = "falta la comilla final del nombre del caso";
constexpr std::string_view kCaseRepeated = "caso repetido: ";
constexpr std::string_view kExpectMissing = "falta espera y lo que se espera del caso";
constexpr std::string_view kExpectEmpty = "espera sin nada que comprobar";
constexpr std::string_view kExpectRepeated = "espera repetido";
constexpr std::string_view kBadAssignment =
    "se esperaba DESTINO=VALOR (una etiqueta, /ETIQUETA, una dirección, A o CP): ";
// These ranges are written by hand, while ParseAssignment takes its limits from machine::kWordMask
// and machine::kMemoryWords.
constexpr std::string_view kBadValue = "valor fuera de rango (0-4095, CP 0-511): ";
constexpr std::string_view kNoProgram = "falta la línea programa NOMBRE";
constexpr std::string_view kNoCase = "no hay ningún caso";
constexpr std::string_view kExtraText = "sobra texto tras la directiva: ";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Only `a` is folded to lower case, so `b` must already be in lower case: "PASOS" matches
// kStepsKeyword, but an upper-case letter in a keyword constant would never match. Only A to Z are
// folded.
bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

// The text of a quoted token leaves out its quotes, so `quoted` is all that tells the name "peso"
// from the keyword peso.
struct Token {
  std::string text;
  bool quoted = false;
};

// Splits a line at blanks; a double-quoted piece is one token, and ";" outside quotes ends
// the line. False when a quote is not closed.
bool Tokens(std::string_view line, std::vector<Token>& out) {
  size_t i = 0;
  while (i < line.size()) {
    if (IsBlank(line[i])) {
      ++i;
      continue;
    }
    if (line[i] == ';') break;
    Token t;
    if (line[i] == '"') {
      // There is no escape: the next quote closes the name, so a name cannot contain one. An empty
      // pair gives an empty quoted token, which ReadCases refuses as a case name.
      const size_t close = line.find('"', i + 1);
      if (close == std::string_view::npos) return false;
      t.text = std::string(line.substr(i + 1, close - i - 1));
      t.quoted = true;
      i = close + 1;
    } else {
      // The character here is no blank, ";" or quote, so the piece has at least one character and
      // the outer loop moves on. "X=3;nota" gives the piece "X=3", then ends the line.
      const size_t start = i;
      while (i < line.size() && !IsBlank(line[i]) && line[i] != ';' && line[i] != '"') ++i;
      t.text = std::string(line.substr(start, i - start));
    }
    out.push_back(std::move(t));
  }
  return true;
}

bool IsProgramName(std::string_view name) {
  // The size counts bytes, which equal characters here because the loop below accepts ASCII only.
  if (name.empty() || name.size() > kProgramNameLength) return false;
  for (const char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// TARGET=VALUE. "A" and "CP" are the registers; a label spelled so is written "/A", "/CP".
bool ParseAssignment(std::string_view text, Assignment& out, std::string& problem) {
  // The first "=" divides the text, so any later one falls in the value. "=3" has no target and is
  // refused.
  const size_t equals = text.find('=');
  if (equals == std::string_view::npos || equals == 0) {
    problem = std::string(kBadAssignment) + Echoed(text);
    return false;
  }
  const std::string_view target = text.substr(0, equals);
  const std::string_view value = text.substr(equals + 1);
  out.target.text = std::string(target);
  // The limit for memory words and A; CP lowers it below, since its value must be an address in
  // memory.
  uint64_t largest = machine::kWordMask;
  // Unlike the keywords, register names must be in capitals: "a" goes on to ParsePlace.
  if (target == "A") {
    out.target.kind = Target::Kind::A;
  } else if (target == "CP") {
    out.target.kind = Target::Kind::CP;
    largest = machine::kMemoryWords - 1;
  } else {
    // Only the form of the place is checked here. Whether the program has it can be known only
    // once there is an assembled program, in StartCase.
    const auto place = ParsePlace(target);
    if (!place) {
      problem = std::string(kBadAssignment) + Echoed(text);
      return false;
    }
    out.target.kind = Target::Kind::Memory;
    out.target.place = *place;
  }
  const auto number = ParseValue(value, largest);
  if (!number) {
    problem = std::string(kBadValue) + Echoed(text);
    return false;
  }
  // `largest` has already bounded the number, so narrowing it to 16 bits loses nothing.
  out.value = static_cast<uint16_t>(*number);
  return true;
}

}  // namespace

std::vector<CasesProblem> ReadCases(std::string_view text, CaseSet& set) {
  std::vector<CasesProblem> problems;
  // A set used before must not keep its old cases or limits.
  set = CaseSet{};
  // Left in place, the mark would become part of the first keyword, which would then match no
  // directive.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a byte order mark
  bool haveProgram = false;
  bool haveSteps = false;
  bool haveScale = false;
  std::set<std::string> caseNames;
  uint32_t lineNo = 0;
  size_t at = 0;
  while (at < text.size()) {
    // A line ends at LF, CR LF or a lone CR.
    size_t end = at;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
    const std::string_view line = text.substr(at, end - at);
    // With "a\r\nb", `end` is 1 and `at` becomes 3, so the pair counts as one line. On a last line
    // without an ending, `at` passes the size and the loop stops.
    at = end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? end + 2 : end + 1;
    ++lineNo;
    auto problem = [&](std::string message) { problems.push_back({lineNo, std::move(message)}); };

    if (!IsUtf8(line)) {
      problem(std::string(kNotUtf8));
      continue;
    }
    bool control = false;
    // Without the cast, where char is signed, the bytes of accented letters would be negative and
    // count as control codes. Comments are checked as well, since the whole line is scanned.
    for (const char c : line) control |= (static_cast<unsigned char>(c) < 32 && c != '\t') || c == 127;
    if (control) {
      problem(std::string(kControlByte));
      continue;
    }
    std::vector<Token> tokens;
    if (!Tokens(line, tokens)) {
      problem(std::string(kUnclosedQuote));
      continue;
    }
    if (tokens.empty()) continue;
    const std::string& keyword = tokens[0].text;
    if (tokens[0].quoted) {
      problem(std::string(kUnknownDirective) + "\"" + keyword + "\"");
    } else if (SameWord(keyword, kProgramKeyword)) {
      if (haveProgram) problem(std::string(kProgramRepeated));
      else if (tokens.size() < 2 || tokens[1].quoted || !IsProgramName(tokens[1].text)) problem(std::string(kProgramName));
      else if (tokens.size() > 2) problem(std::string(kExtraText) + tokens[2].text);
      else set.program = tokens[1].text;
      // Set even when the line was faulty, so the end of the file does not also report a missing
      // program.
      haveProgram = true;
    } else if (SameWord(keyword, kStepsKeyword)) {
      uint64_t steps = 0;
      // Zero stands for a number that is absent, quoted or unreadable, so those share one message
      // with a written 0.
      if (tokens.size() >= 2 && !tokens[1].quoted) steps = ParseDecimal(tokens[1].text, UINT64_MAX).value_or(0);
      if (haveSteps) problem(std::string(kStepsRepeated));
      else if (!set.cases.empty()) problem(std::string(kStepsAfterCase));
      else if (steps == 0) problem(std::string(kStepsNumber));
      else if (tokens.size() > 2) problem(std::string(kExtraText) + tokens[2].text);
      else set.steps = steps;
      haveSteps = true;
    } else if (SameWord(keyword, kScaleKeyword)) {
      uint64_t scale = 0;
      if (tokens.size() >= 2 && !tokens[1].quoted) scale = ParseDecimal(tokens[1].text, kLargestScale).value_or(0);
      if (haveScale) problem(std::string(kScaleRepeated));
      else if (scale == 0) problem(std::string(kScaleNumber));
      else if (tokens.size() > 2) problem(std::string(kExtraText) + tokens[2].text);
      else set.scale = static_cast<uint32_t>(scale);
      haveScale = true;
    } else if (SameWord(keyword, kCaseKeyword)) {
      if (tokens.size() < 2 || !tokens[1].quoted || tokens[1].text.empty()) {
        problem(std::string(kCaseName));
        continue;
      }
      Case c;
      c.name = tokens[1].text;
      c.line = lineNo;
      // The side of espera decides the list: in caso "suma" X=3 Y=4 espera R=7, X and Y become
      // inputs and R an expected value. Weight and oculto may stand on either side.
      bool expecting = false;
      bool sawExpect = false;
      bool bad = false;
      bool sawWeight = false;
      // Stops at the first fault, so a case line gives at most one problem.
      for (size_t k = 2; k < tokens.size() && !bad; ++k) {
        const Token& t = tokens[k];
        if (!t.quoted && SameWord(t.text, kHiddenKeyword)) {
          if (c.hidden) {
            problem(std::string(kHiddenRepeated));
            bad = true;
          }
          c.hidden = true;
          continue;
        }
        if (!t.quoted && SameWord(t.text, kWeightKeyword)) {
          uint64_t weight = 0;
          if (k + 1 < tokens.size() && !tokens[k + 1].quoted) {
            weight = ParseDecimal(tokens[k + 1].text, kLargestWeight).value_or(0);
          }
          if (sawWeight) problem(std::string(kWeightRepeated));
          else if (weight == 0) problem(std::string(kWeightNumber));
          bad = sawWeight || weight == 0;
          sawWeight = true;
          c.weight = static_cast<uint32_t>(weight);
          // Steps over the number, which would otherwise be read as an assignment.
          ++k;
          continue;
        }
        if (!t.quoted && SameWord(t.text, kExpectKeyword)) {
          if (sawExpect) {
            problem(std::string(kExpectRepeated));
            bad = true;
          }
          expecting = sawExpect = true;
          continue;
        }
        Assignment a;
        std::string why;
        if (t.quoted || !ParseAssignment(t.text, a, why)) {
          // ParseAssignment fills `why` whenever it fails, so an empty `why` means a quoted token,
          // for which it was not called.
          problem(why.empty() ? std::string(kBadAssignment) + "\"" + Echoed(t.text) + "\"" : why);
          bad = true;
          continue;
        }
        (expecting ? c.expected : c.inputs).push_back(a);
      }
      // The fault is already listed; going on could add a second problem for the same line.
      if (bad) continue;
      if (!sawExpect) {
        problem(std::string(kExpectMissing));
      } else if (c.expected.empty()) {
        problem(std::string(kExpectEmpty));
      } else if (!caseNames.insert(c.name).second) {
        // The name is recorded only once the rest of the case has passed, so a faulty case does
        // not reserve its name. Names are compared exactly, capitals included.
        problem(std::string(kCaseRepeated) + "\"" + c.name + "\"");
      } else {
        set.cases.push_back(std::move(c));
      }
    } else {
      problem(std::string(kUnknownDirective) + Echoed(keyword));
    }
  }
  if (!haveProgram) problems.push_back({0, std::string(kNoProgram)});
  // Said only when nothing else is wrong: a file whose sole case was refused already lists the
  // reason.
  if (set.cases.empty() && problems.empty()) problems.push_back({0, std::string(kNoCase)});
  return problems;
}

}  // namespace grading
