// V in the whole program on a pseudo-terminal: the teacher's cases beside the student's MULT
// checked in a box, a hidden case without its name, and the failing case loaded and run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/assembler/assemble_files.h"
#include "tests/e2e/pty_harness.h"
#include "tests/platform/test_dir.h"

namespace {

using e2e::Key;

bool ScreenHas(const e2e::Session& s, const std::string& text) {
  return e2e::ScreenText(s).find(text) != std::string::npos;
}

TEST(CaseCheckE2e, VShowsTheVerdictsAndEnterLoadsTheFailingCase) {
  testing_support::ScratchDir dir;
  testing_support::WriteBytes(
      dir / "MULT.TRK", testing_support::ReadBytes(std::filesystem::path(TARKINO_SOURCE_ROOT) / "examples" / "MULT.TRK"));
  assembler::Assembly symbols;
  ASSERT_EQ(assembler_check::AssembleFiles(dir / "MULT", symbols), 0);
  testing_support::WriteBytes(dir / "MULT.CAS",
                              "programa MULT\n"
                              "caso \"tres por cuatro\" X=3 Y=4 espera P=12\n"
                              "caso \"mal puesto\" X=2 Y=5 espera P=11\n"
                              "caso \"secreto\" oculto X=77 Y=2 espera P=1\n");
  e2e::Session s;
  e2e::StartOptions o;
  o.workDir = dir.path.string();
  ASSERT_TRUE(e2e::Start(s, o));
  ASSERT_TRUE(e2e::WaitForText(s, 11, "BIENVENIDO AL SIMULADOR DE TARKINO")) << e2e::ScreenText(s);
  e2e::SendKey(s, Key::Enter);
  ASSERT_TRUE(e2e::WaitForText(s, 13, "Nombre del fichero fuente (.TRK) :"));
  e2e::SendText(s, "MULT");
  e2e::SendKey(s, Key::Enter);
  ASSERT_TRUE(e2e::WaitForText(s, 25, "Programa : MULT.TRK")) << e2e::ScreenText(s);
  ASSERT_TRUE(e2e::WaitForKeysRead(s));

  e2e::SendText(s, "v");
  ASSERT_TRUE(e2e::WaitFor(s, [&] { return ScreenHas(s, "total: 1 de 3 casos bien"); })) << e2e::ScreenText(s);
  EXPECT_TRUE(ScreenHas(s, "caso \"tres por cuatro\": BIEN"));
  EXPECT_TRUE(ScreenHas(s, "caso \"mal puesto\": MAL (espera P=11, hay P=10)"));
  EXPECT_TRUE(ScreenHas(s, "caso oculto: MAL"));
  EXPECT_FALSE(ScreenHas(s, "secreto"));
  EXPECT_FALSE(ScreenHas(s, "77"));

  // Enter: the case's inputs at CP 0; J runs it to its HALT with the product in A.
  e2e::SendKey(s, Key::Enter);
  ASSERT_TRUE(e2e::WaitFor(s, [&] { return !ScreenHas(s, "casos bien"); })) << e2e::ScreenText(s);
  e2e::SendText(s, "j");
  ASSERT_TRUE(e2e::WaitFor(s, [&] { return ScreenHas(s, "TARKINO  SE HA DETENIDO") && ScreenHas(s, "A :   10 0012"); }))
      << e2e::ScreenText(s);

  e2e::SendText(s, "s");
  ASSERT_TRUE(e2e::WaitForExit(s)) << e2e::ScreenText(s);
  EXPECT_EQ(e2e::ExitCode(s), 0);
}

}  // namespace
