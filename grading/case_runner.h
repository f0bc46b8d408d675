// One case run on an assembled program as the grader and the simulator's check both run it:
// from the freshly loaded image, the inputs set in their order, up to the step limit; and the
// verdicts as a student reads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assembler/assembler.h"
#include "grading/cases_file.h"
#include "machine/machine.h"

namespace grading {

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

// The machine as a case starts on this program: its image, the registers reset, CP 0, then
// the case's inputs in their order. False, with the reason in `missing`, when an input or an
// expected value names a place the program does not have.
bool StartCase(const Case& c, const assembler::Assembly& program, machine::MachineState& m,
               std::string& missing);

CaseResult RunCase(const Case& c, uint64_t steps, const assembler::Assembly& program);
std::vector<CaseResult> RunCases(const CaseSet& set, const assembler::Assembly& program);

// The index of the first case that is not passed, or set.cases.size().
size_t FirstFailing(const std::vector<CaseResult>& results);

// The inputs of a case as the cases file writes them ("X=3 Y=4").
std::string InputsText(const Case& c);

// The check as the student reads it: a line per case (a hidden case without its name, inputs
// or values), then the total.
std::vector<std::string> StudentLines(const CaseSet& set, const std::vector<CaseResult>& results);

}  // namespace grading
