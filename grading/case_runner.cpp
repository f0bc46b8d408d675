// Cases run on an assembled program, and their verdicts in the student's words.
#include "grading/case_runner.h"

#include "grading/run_rules.h"

namespace grading {
namespace {

// Runs each case of a set on a fresh machine loaded with the assembled image and turns the
// outcomes into Spanish report lines. RunCases hands each case to RunCase, where StartCase
// resolves the targets and sets up the machine, RunProgram executes it, and the final registers
// and memory are compared with the expected values. Results keep the order of the cases, and
// StudentLines relies on this to pair them by index. No state is kept between cases.
constexpr std::string_view kMissingLabel = "falta la etiqueta ";
constexpr std::string_view kOutsideMemory = "fuera de la memoria: ";
constexpr std::string_view kCaseLead = "caso ";
constexpr std::string_view kHiddenCase = "caso oculto";
constexpr std::string_view kPassed = ": BIEN";
constexpr std::string_view kFailed = ": MAL";
constexpr std::string_view kExpects = " (espera ";
constexpr std::string_view kFound = ", hay ";
constexpr std::string_view kStepLimit = " (límite de pasos)";
constexpr std::string_view kEndlessLoop = " (bucle sin fin)";
constexpr std::string_view kTotal = "total: ";
constexpr std::string_view kOf = " de ";
// For A and CP there is nothing to look up: the result is true and `address` stays as the caller
// set it. `missing` is written only on failure.
constexpr std::string_view kCasesRight = " casos bien";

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

// For a memory target, `address` must come from a Locate that succeeded; for A and CP it is
// ignored.
uint16_t Read(const machine::MachineState& m, const Target& t, uint16_t address) {
  switch (t.kind) {
    case Target::Kind::A: return m.AC;
    case Target::Kind::CP: return m.CP;
    case Target::Kind::Memory: break;
  }
  return m.Memory[address];
}

}  // namespace

// Every target, expected ones included, is located before `m` is touched, so a failure leaves the
// machine as it was and nothing runs.
bool StartCase(const Case& c, const assembler::Assembly& program, machine::MachineState& m,
               std::string& missing) {
  // Runs parallel to `c.inputs`; entries for A and CP stay 0 and are never used.
  std::vector<uint16_t> inputAt(c.inputs.size());
  uint16_t unused = 0;
  for (size_t i = 0; i < c.inputs.size(); ++i) {
    if (!Locate(c.inputs[i].target, program, inputAt[i], missing)) return false;
  }
  for (const Assignment& e : c.expected) {
    if (!Locate(e.target, program, unused, missing)) return false;
  }
  // As the simulator starts a freshly loaded program, then the case's inputs in their order.
  m = machine::MachineState{};
  m.Memory = program.Image;
  m.CP = 0;
  // Must come before the inputs, or the reset could undo values that a case gives to A or CP.
  machine::ResetRegisters(m);
  // A repeated target takes its last value: A=1 followed by A=2 starts with 2.
  for (size_t i = 0; i < c.inputs.size(); ++i) {
    const Assignment& a = c.inputs[i];
    switch (a.target.kind) {
      case Target::Kind::A: m.AC = a.value; break;
      case Target::Kind::CP: m.CP = a.value; break;
      case Target::Kind::Memory: m.Memory[inputAt[i]] = a.value; break;
    }
  }
  return true;
}

CaseResult RunCase(const Case& c, uint64_t steps, const assembler::Assembly& program) {
  CaseResult result;
  machine::MachineState m;
  if (!StartCase(c, program, m, result.missing)) {
    // This verdict also covers a place outside memory; `result.missing` tells the two apart.
    result.verdict = Verdict::MissingLabel;
    return result;
  }
  const RunReport run = RunProgram(m, std::nullopt, steps);
  // Set before the outcome is examined, so runs that were cut short carry their step count too.
  result.executed = run.executed;
  switch (run.outcome) {
    case Outcome::StepLimit: result.verdict = Verdict::StepLimit; return result;
    case Outcome::EndlessLoop: result.verdict = Verdict::EndlessLoop; return result;
    case Outcome::Halted:
    case Outcome::ReachedAddress: break;
  }
  for (const Assignment& e : c.expected) {
    uint16_t address = 0;
    std::string unused;
    // The result can be ignored: StartCase has already located this same target in the same
    // program.
    Locate(e.target, program, address, unused);
    const uint16_t found = Read(m, e.target, address);
    if (found != e.value) result.wrong.push_back(FoundValue{e.target.text, found, e.value});
  }
  result.verdict = result.wrong.empty() ? Verdict::Ok : Verdict::WrongValue;
  return result;
}

// The step limit applies to each case separately, and a failing case does not stop the later ones.
std::vector<CaseResult> RunCases(const CaseSet& set, const assembler::Assembly& program) {
  std::vector<CaseResult> results;
  results.reserve(set.cases.size());
  for (const Case& c : set.cases) results.push_back(RunCase(c, set.steps, program));
  return results;
}

// Returns the size of the list when every case passed (0 for an empty list), so check the result
// before using it as an index.
size_t FirstFailing(const std::vector<CaseResult>& results) {
  for (size_t k = 0; k < results.size(); ++k) {
    if (results[k].verdict != Verdict::Ok) return k;
  }
  return results.size();
}

std::string InputsText(const Case& c) {
  std::string text;
  for (const Assignment& a : c.inputs) {
    if (!text.empty()) text += ' ';
    text.append(a.target.text).append("=").append(std::to_string(a.value));
  }
  return text;
}

// A hidden case shows neither its name nor why it failed, yet it counts in the total. With two of
// three cases right, the last line is "total: 2 de 3 casos bien".
std::vector<std::string> StudentLines(const CaseSet& set, const std::vector<CaseResult>& results) {
  std::vector<std::string> lines;
  size_t passed = 0;
  for (size_t k = 0; k < set.cases.size() && k < results.size(); ++k) {
    const Case& c = set.cases[k];
    const CaseResult& r = results[k];
    std::string line = c.hidden ? std::string(kHiddenCase) : std::string(kCaseLead) + "\"" + c.name + "\"";
    if (r.verdict == Verdict::Ok) {
      ++passed;
      lines.push_back(line.append(kPassed));
      continue;
    }
    line.append(kFailed);
    if (!c.hidden) {
      switch (r.verdict) {
        // Not reached, since passed cases have already continued the loop.
        case Verdict::Ok: break;
        case Verdict::StepLimit: line.append(kStepLimit); break;
        case Verdict::EndlessLoop: line.append(kEndlessLoop); break;
        case Verdict::MissingLabel: line.append(" (").append(r.missing).append(")"); break;
        case Verdict::WrongValue: {
          std::string expected;
          std::string found;
          for (const FoundValue& f : r.wrong) {
            // Both lists grow together, so one test serves both separators. X expected 5 but found
            // 3, and Y expected 1 but found 0, give " (espera X=5 Y=1, hay X=3 Y=0)".
            if (!expected.empty()) expected += ' ', found += ' ';
            expected.append(f.target).append("=").append(std::to_string(f.expected));
            found.append(f.target).append("=").append(std::to_string(f.found));
          }
          line.append(kExpects).append(expected).append(kFound).append(found).append(")");
          break;
        }
      }
    }
    lines.push_back(std::move(line));
  }
  lines.push_back(std::string(kTotal) + std::to_string(passed) + std::string(kOf) +
                  std::to_string(set.cases.size()) + std::string(kCasesRight));
  return lines;
}

}  // namespace grading
