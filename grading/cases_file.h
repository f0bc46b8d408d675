// The cases file of tarkino-grade and of the simulator's check: which program, the step limit,
// the scale of the marks, and each case's inputs, expected results, weight and whether the
// student may see it; read whole before anything runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "grading/run_rules.h"

namespace grading {

// A word of memory or a register, as written in the file ("R", "T+2", "/A", "100", "A", "CP").
struct Target {
  enum class Kind : uint8_t { Memory, A, CP } kind = Kind::Memory;
  Place place;       // for Memory
  std::string text;  // as written, for the report
};

struct Assignment {
  Target target;
  uint16_t value = 0;
};

struct Case {
  std::string name;
  uint32_t line = 0;
  std::vector<Assignment> inputs;
  std::vector<Assignment> expected;
  uint32_t weight = 1;   // "peso N"
  bool hidden = false;   // "oculto": graded, never shown to the student
};

constexpr uint64_t kDefaultSteps = 100000;
constexpr uint32_t kDefaultScale = 10;
constexpr uint32_t kLargestScale = 1000;
constexpr uint32_t kLargestWeight = 1000;

struct CaseSet {
  std::string program;  // the base name of the .TRK in each folder
  uint64_t steps = kDefaultSteps;
  uint32_t scale = kDefaultScale;  // "nota N": the mark of a student who passes every case
  std::vector<Case> cases;
};

struct CasesProblem {
  uint32_t line = 0;  // 0: the file as a whole
  std::string message;
};

// Reads the text of a cases file. Every problem is listed with its line; with any problem
// the set is not to be used.
std::vector<CasesProblem> ReadCases(std::string_view text, CaseSet& set);

}  // namespace grading
