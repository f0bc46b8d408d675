// The cases run on an assembled program as the student reads them, the start of a case, the
// marks' rounding and folder names kept apart in the reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assembler/assembler.h"
#include "formats/source_text.h"
#include "grading/case_runner.h"
#include "tools/grading.h"

namespace {

// Assembly errors are handed back in the result, not checked here, so a test whose outcome depends
// on a sound program has to look at Errors itself.
assembler::Assembly Assembled(const std::string& source) {
  return assembler::Assemble(formats::SplitStatementLines(source, assembler::kLineKeep));
}

// P := X + Y; HALT.
constexpr const char* kSum =
    "        LD   /X\r\n        ADD  /Y\r\n        ST   /P\r\n        HALT\r\n"
    "X       DATA 1\r\nY       DATA 2\r\nP       DATA 0\r\n        END\r\n";

// A problem in the case text is recorded without stopping the test: the set is returned as far as
// it was read, and the first message shows what went wrong.
grading::CaseSet Cases(const std::string& text) {
  grading::CaseSet set;
  const auto problems = grading::ReadCases(text, set);
  EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems[0].message);
  return set;
}

TEST(CaseRunner, EachVerdictAsTheStudentReadsItAndHiddenCasesGiveNothingAway) {
  const assembler::Assembly program = Assembled(kSum);
  ASSERT_TRUE(program.Errors.empty());
  // Four steps are exactly what the sum takes: LD, ADD, ST and HALT. The accumulator still holds
  // the sum at the end, so 3 + 4 leaves 7 in both P and A, and the second case is told both
  // values.
  const grading::CaseSet set = Cases(
      "programa SUMA\npasos 4\n"
      "caso \"bien\" X=3 Y=4 espera P=7\n"
      "caso \"mal puesto\" X=3 Y=4 espera P=5 A=5\n"
      "caso \"sin Q\" X=1 espera Q=1\n"
      "caso \"escondido\" oculto X=1000 Y=234 espera P=4095\n"
      "caso \"oculto bien\" oculto X=1000 Y=234 espera P=1234\n");
  // A copy, because the step limit is lowered further down while the results checked first belong
  // to the set with its limit of 4.
  grading::CaseSet limited = set;
  const std::vector<grading::CaseResult> results = grading::RunCases(set, program);
  const std::vector<std::string> lines = grading::StudentLines(set, results);
  const std::vector<std::string> want = {
      "caso \"bien\": BIEN",
      "caso \"mal puesto\": MAL (espera P=5 A=5, hay P=7 A=7)",
      "caso \"sin Q\": MAL (falta la etiqueta Q)",
      "caso oculto: MAL",
      "caso oculto: BIEN",
      "total: 2 de 5 casos bien",
  };
  EXPECT_EQ(lines, want);
  // The hidden cases compute 1000 + 234 = 1234, one expecting 4095 and the other the right sum.
  // Neither the name, the input nor the sum may turn up in a line, whether the case passed or
  // failed.
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("escondido"), std::string::npos);
    EXPECT_EQ(line.find("1000"), std::string::npos);
    EXPECT_EQ(line.find("1234"), std::string::npos);
  }
  // The index counts from 0: "bien" is 0, so the first failure is "mal puesto" at 1.
  EXPECT_EQ(grading::FirstFailing(results), 1u);

  // Too few steps, and a loop.
  limited.steps = 3;
  // The third instruction already stores 7 in P, yet the case fails: without reaching HALT, a
  // right value does not count.
  EXPECT_EQ(grading::StudentLines(limited, grading::RunCases(limited, program))[0], "caso \"bien\": MAL (límite de pasos)");
  // BR jumps to itself and this set gives no step limit of its own; the verdict has to name the
  // endless loop, not the limit of steps or the wrong P.
  const assembler::Assembly loop = Assembled("BUCLE   BR   /BUCLE\r\nP       DATA 0\r\n        END\r\n");
  const grading::CaseSet once = Cases("programa L\ncaso \"vuelta\" espera P=1\n");
  EXPECT_EQ(grading::StudentLines(once, grading::RunCases(once, loop))[0], "caso \"vuelta\": MAL (bucle sin fin)");
}

TEST(CaseRunner, ACaseStartsFromTheImageWithItsInputsInOrder) {
  const assembler::Assembly program = Assembled(kSum);
  const grading::CaseSet set = Cases("programa SUMA\ncaso \"c\" X=5 Y=6 A=9 CP=2 X=7 espera P=0\n");
  machine::MachineState m;
  // Leftovers from an earlier run: any cell not reloaded would still read 77, and a halted machine
  // has to be set going again.
  m.Memory.fill(77);
  m.Halted = true;
  std::string missing;
  ASSERT_TRUE(grading::StartCase(set.cases[0], program, m, missing));
  EXPECT_EQ(m.CP, 2);
  EXPECT_EQ(m.AC, 9);
  EXPECT_FALSE(m.Halted);
  // The four instructions fill addresses 0 to 3, so X is at 4 and Y at 5. X is given twice, 5 and
  // then 7.
  EXPECT_EQ(m.Memory[4], 7);  // X: the later input wins
  EXPECT_EQ(m.Memory[5], 6);
  EXPECT_EQ(m.Memory[0], program.Image[0]);
  EXPECT_EQ(m.Memory[100], 0);  // the image, not what the machine held
  // R is only in the expectation, not among the inputs, and still stops the start. Memory must
  // then be untouched: X stays 7 from the case before, not 5.
  const grading::CaseSet wrong = Cases("programa SUMA\ncaso \"c\" X=5 espera R=0\n");
  const machine::MachineState before = m;
  EXPECT_FALSE(grading::StartCase(wrong.cases[0], program, m, missing));
  EXPECT_EQ(missing, "falta la etiqueta R");
  EXPECT_EQ(m.Memory, before.Memory);
}

// The mark is the top mark times the passed weight over the total weight, a case without "peso"
// weighing 1: 7 x 3 / 4 = 5.25, and 1000 x 1000 / 1001 = 999.0009..., shown as 999.00.
TEST(CaseRunner, MarksRoundToTheHundredth) {
  struct Mark {
    const char* cases;
    size_t passed;  // the first cases passed
    const char* text;
  } marks[] = {
      {"nota 10\ncaso \"a\" espera A=0\ncaso \"b\" espera A=0\ncaso \"c\" espera A=0\n", 1, "3.33"},
      {"nota 10\ncaso \"a\" espera A=0\ncaso \"b\" espera A=0\ncaso \"c\" espera A=0\n", 2, "6.67"},
      {"nota 7\ncaso \"a\" peso 3 espera A=0\ncaso \"b\" espera A=0\n", 1, "5.25"},
      {"nota 1000\ncaso \"a\" peso 1000 espera A=0\ncaso \"b\" espera A=0\n", 1, "999.00"},
      {"caso \"a\" espera A=0\n", 0, "0.00"},
  };
  for (const Mark& mark : marks) {
    const grading::CaseSet set = Cases(std::string("programa P\n") + mark.cases);
    tools::StudentResult r;
    r.status = tools::StudentStatus::Assembled;
    r.cases.resize(set.cases.size());
    // Nothing is run here: results keep their initial verdict, which counts as passed, and those
    // from the given position on are made failures.
    for (size_t k = mark.passed; k < r.cases.size(); ++k) r.cases[k].verdict = grading::Verdict::WrongValue;
    EXPECT_EQ(tools::HundredthsText(tools::MarkHundredths(set, r)), mark.text) << mark.cases;
  }
}

// Bytes that are not valid UTF-8 are written as \x and two hex digits, and a real backslash is
// doubled. Without the doubling, a folder ending in the byte FF and one ending in the four
// characters \xFF would read the same.
TEST(CaseRunner, FolderNamesStayApartInTheReports) {
  struct Name {
    std::string folder, shown;
  } names[] = {
      {"clase/ana", "clase/ana"},
      {"clase/año", "clase/año"},
      {"clase/x\xff", "clase/x\\xFF"},
      {"clase/x\\xFF", "clase/x\\\\xFF"},
      {"c\\d\xc3", "c\\\\d\\xC3"},
  };
  for (const Name& n : names) EXPECT_EQ(tools::FolderText(n.folder), n.shown) << n.folder;
}

// The number is the piece just before the submission suffix, so a name may hold underscores
// itself, and a trailing slash changes nothing. When that piece is not a number, as in "Ana_x",
// the last part of the path is the identifier and the full name stays empty.
TEST(CaseRunner, MoodleFolderNamesGiveTheParticipant) {
  struct Folder {
    const char* folder;
    const char* identifier;
    const char* fullName;
  } folders[] = {
      {"descarga/Ana García López_123456_assignsubmission_file_", "Participant 123456", "Ana García López"},
      {"descarga/Ana_Pi_7_assignsubmission_file_/", "Participant 7", "Ana_Pi"},
      {"clase/ana", "ana", ""},
      {"Ana_x_assignsubmission_file_", "Ana_x_assignsubmission_file_", ""},
  };
  for (const Folder& f : folders) {
    const tools::Participant p = tools::ParticipantOf(f.folder);
    EXPECT_EQ(p.identifier, f.identifier) << f.folder;
    EXPECT_EQ(p.fullName, f.fullName) << f.folder;
  }
}

}  // namespace
