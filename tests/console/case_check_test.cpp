// V in the simulator on the headless console: the verdicts of the cases beside the source,
// hidden cases that give nothing away, the machine left alone, and the first failing case
// loaded to be stepped through.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "assembler/assembler.h"
#include "console/case_check.h"
#include "console/execution_menu.h"
#include "console/main_screen.h"
#include "formats/source_text.h"
#include "machine/machine.h"
#include "tests/doubles/headless.h"
#include "program/program_files.h"
#include "tests/console/recording_console.h"
#include "tests/platform/test_dir.h"
#include "toolkit/toolkit.h"

namespace {

namespace fs = std::filesystem;
using testing_support::PageContains;

// Members are initialised in the order they are declared, so machine and program must stay above
// the simulator that is built from them.
struct SimSession {
  machine::MachineState machine;
  program::Program program;
  console::Simulator simulator{machine, program.files};
};

std::string Example(const char* name) {
  return testing_support::ReadBytes(fs::path(TARKINO_SOURCE_ROOT) / "examples" / name);
}

// MULT multiplies X by Y into P. The first case holds (3 * 4 = 12), the second fails on purpose
// (12, not 5) and so does the hidden one (77 * 2 = 154, not 155). One of three passes, and the
// first failure is a visible case.
constexpr const char* kCases =
    "programa MULT\n"
    "caso \"tres por cuatro\" X=3 Y=4 espera P=12\n"
    "caso \"mal puesto\" X=3 Y=4 espera P=5\n"
    "caso \"secreto\" oculto X=77 Y=2 espera P=155\n";

class Check : public ::testing::Test {
 protected:
  // The scratch directory becomes the current one before anything is drawn or run, and holds its
  // own copy of the source. The same text is assembled here too, which gives the tests the image
  // to compare memory with and the labels for At.
  void SetUp() override {
    previous_ = fs::current_path();
    fs::current_path(dir_.path);
    testing_support::WriteBytes(dir_ / "MULT.TRK", Example("MULT.TRK"));
    program_ = assembler::Assemble(formats::SplitStatementLines(Example("MULT.TRK"), assembler::kLineKeep));
    ASSERT_TRUE(program_.Errors.empty());
    s_ = std::make_unique<SimSession>();
    s_->program.ProgramName = "MULT";
    s_->program.flags.SourceExists = true;
    s_->simulator.programName = "MULT";
    s_->machine.Memory = program_.Image;
    testing_support::UseRecordingConsole();
    console::DrawMainScreen();
  }
  // Runs before dir_ is destroyed, so the scratch directory is no longer the current one by then.
  void TearDown() override { fs::current_path(previous_); }

  // The keys are queued before the simulator starts, so they must include the one that leaves it.
  // A key left over means that it ended earlier than the test meant.
  void Simulate(const std::string& keys) {
    platform::HeadlessKeys(keys);
    ASSERT_EQ(program::LoadSourceListing(s_->program), platform::kIoOk);
    console::StartSimulation(s_->simulator, {});
    EXPECT_EQ(platform::HeadlessKeysLeft(), 0u) << "keys left over";
  }
  uint16_t At(const std::string& label) { return assembler::SymbolValue(program_, label).value(); }
  // The page as it stood when key n was read, counting from 0, so the effect of key n is first
  // seen at n + 1.
  const std::vector<std::string>& AtKey(size_t n) { return testing_support::Recorded().atRead.at(n); }

  testing_support::ScratchDir dir_;
  fs::path previous_;
  assembler::Assembly program_;
  std::unique_ptr<SimSession> s_;
};

TEST_F(Check, EveryCaseOnItsLineHiddenOnesWithoutNameOrValuesAndTheMachineUntouched) {
  testing_support::WriteBytes(dir_ / "MULT.CAS", kCases);
  // A step first, so that the machine is not the freshly loaded one.
  Simulate("av" "\x1b" "s");
  // Keys: a is 0, v is 1, ESC is 2, s is 3. The box is therefore on the page where ESC was read.
  const std::vector<std::string>& box = AtKey(2);
  EXPECT_TRUE(PageContains(box, "COMPROBACION CON LOS CASOS DE MULT.CAS")) << box[2];
  EXPECT_TRUE(PageContains(box, "caso \"tres por cuatro\": BIEN"));
  EXPECT_TRUE(PageContains(box, "caso \"mal puesto\": MAL (espera P=5, hay P=12)"));
  EXPECT_TRUE(PageContains(box, "caso oculto: MAL"));
  EXPECT_TRUE(PageContains(box, "total: 1 de 3 casos bien"));
  EXPECT_TRUE(PageContains(box, "<RC> carga el primer caso que falla."));
  EXPECT_FALSE(PageContains(box, "secreto"));
  EXPECT_FALSE(PageContains(box, "155"));
  EXPECT_FALSE(PageContains(box, "77"));
  // After ESC the screen and the machine are as before V.
  EXPECT_EQ(AtKey(3), AtKey(1));
  // CP is still 1 from the single step before V.
  EXPECT_EQ(s_->machine.CP, 1);
  EXPECT_EQ(s_->machine.Memory, program_.Image);
}

TEST_F(Check, EnterLoadsTheFirstFailingCaseToStepThrough) {
  testing_support::WriteBytes(dir_ / "MULT.CAS", kCases);
  // Neither the expected 5 nor the product 12, so the 12 found at the end must come from the run.
  s_->machine.Memory[At("P")] = 999;
  // Two steps, V, Enter: the case's start; then a run to HALT with the notice.
  Simulate("aav\rjs");
  // The case loaded is the second one: P ends as the 12 the program works out, not the 5 the case
  // expects.
  EXPECT_TRUE(s_->machine.Halted);
  EXPECT_EQ(s_->machine.Memory[At("P")], 12);
  EXPECT_EQ(s_->machine.Memory[At("X")], 3);
  // Key 4 is the j after Enter. CP is 0 there although two steps were made before V.
  const std::vector<std::string>& loaded = AtKey(4);
  EXPECT_TRUE(testing_support::RowContains(loaded[23], "CP :    0 0000")) << loaded[23];
  EXPECT_TRUE(PageContains(AtKey(5), "TARKINO  SE HA DETENIDO"));
}

TEST_F(Check, AHiddenFailureIsNeverLoaded) {
  // The only failure is the hidden case, as 9 * 9 is not 1.
  testing_support::WriteBytes(dir_ / "MULT.CAS",
                              "programa MULT\ncaso \"bien\" X=3 Y=4 espera P=12\ncaso \"x\" oculto X=9 Y=9 espera P=1\n");
  Simulate("av\r\x1bs");
  EXPECT_TRUE(PageContains(AtKey(2), "Pulse <ESC> para volver al menú."));
  EXPECT_FALSE(PageContains(AtKey(2), "<RC>"));
  // Loading the hidden case would have put 9 in X and taken CP back to 0.
  EXPECT_EQ(s_->machine.Memory[At("X")], program_.Image[At("X")]);
  EXPECT_EQ(s_->machine.CP, 1);
}

TEST_F(Check, WithoutAUsableCasesFileTheBoxSaysWhy) {
  struct Case {
    const char* what;
    const char* cases;  // nullptr: no file
    const char* shown;
  } cases[] = {
      {"no file", nullptr, "Se busca en:"},
      {"no file, its path", nullptr, "MULT.CAS"},
      {"a broken file", "programa MULT\ncaso \"x\" espera PP\n", "línea 2: se esperaba DESTINO=VALOR"},
      {"a wrong label", "programa MULT\ncaso \"x\" espera PP=1\n", "caso \"x\": MAL (falta la etiqueta PP)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the file of the row before; removing one that is not there is no error.
    fs::remove(dir_ / "MULT.CAS");
    if (c.cases) testing_support::WriteBytes(dir_ / "MULT.CAS", c.cases);
    // A new recording for each row, so that AtKey(1) is the ESC of this run.
    testing_support::UseRecordingConsole();
    Simulate("v\x1bs");
    EXPECT_TRUE(PageContains(AtKey(1), c.shown)) << AtKey(1)[10] << AtKey(1)[11] << AtKey(1)[12];
    EXPECT_EQ(s_->machine.Memory, program_.Image);
  }
  // A cases file named in lower case is found as the program's files are.
  fs::remove(dir_ / "MULT.CAS");
  testing_support::WriteBytes(dir_ / "mult.cas", kCases);
  testing_support::UseRecordingConsole();
  Simulate("v\x1bs");
  EXPECT_TRUE(PageContains(AtKey(1), "total: 1 de 3 casos bien"));
}

}  // namespace
