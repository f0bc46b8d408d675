// The program of an unpacked package, on a pseudo-terminal: it runs the examples installed
// with it. deb_test.sh unpacks the package and names its root in TARKINO_INSTALLED_ROOT.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/e2e/pty_harness.h"
#include "tests/platform/test_dir.h"

namespace {

namespace fs = std::filesystem;

// Plays a whole user session against the unpacked programs: one example is assembled from the
// shell and run, a second is assembled inside the editor and run, then the program is left with S.
// Keys and screen checks alternate strictly, since each key is meant for the screen that the wait
// before it has confirmed. The ASSERT forms stop at the first wrong screen, so later keys never
// reach a screen they were not meant for.
TEST(InstalledPackage, RunsTheInstalledExamples) {
  const char* rootText = std::getenv("TARKINO_INSTALLED_ROOT");
  ASSERT_NE(rootText, nullptr) << "run by deb_test.sh, which names the unpacked package's root";
  const fs::path root = rootText;
  const fs::path examples = root / "usr/share/doc/tarkino/examples";
  ASSERT_TRUE(fs::is_directory(examples));

  // A folder of the user's own with the installed examples, SUMA assembled by the installed
  // command-line assembler.
  testing_support::ScratchDir home;
  for (const auto& entry : fs::directory_iterator(examples)) fs::copy_file(entry.path(), home.path / entry.path().filename());
  // The cd lets SUMA be named without a path, and && makes a failed cd fail the whole command.
  // Only standard output is dropped, so error messages still show.
  const std::string assemble = "cd '" + home.path.string() + "' && '" + (root / "usr/bin/tarkino-asm").string() + "' SUMA >/dev/null";
  ASSERT_EQ(std::system(assemble.c_str()), 0);

  // Declared after home and so destroyed before it: the folder object outlives the session working
  // in it.
  e2e::Session s;
  e2e::StartOptions o;
  o.workDir = home.path.string();
  o.program = (root / "usr/bin/tarkino").string();
  o.extraEnv = {"DISPLAY=", "WAYLAND_DISPLAY="};
  ASSERT_TRUE(e2e::Start(s, o));
  // Searches the whole screen again until the text turns up or WaitFor gives up, for texts whose
  // row does not matter.
  auto shows = [&](const std::string& text) {
    return e2e::WaitFor(s, [&] { return e2e::ScreenText(s).find(text) != std::string::npos; });
  };
  ASSERT_TRUE(shows("BIENVENIDO AL SIMULADOR DE TARKINO")) << e2e::ScreenText(s);
  e2e::SendKey(s, e2e::Key::Enter);
  ASSERT_TRUE(shows("Nombre del fichero fuente (.TRK) :")) << e2e::ScreenText(s);
  e2e::SendText(s, "SUMA");
  e2e::SendKey(s, e2e::Key::Enter);
  ASSERT_TRUE(e2e::WaitForText(s, 25, "Programa : SUMA.TRK")) << e2e::ScreenText(s);
  e2e::SendText(s, "J");
  ASSERT_TRUE(shows("EJECUTADA UNA INSTRUCCION HALT")) << e2e::ScreenText(s);
  // Decimal and octal of the same value: 42 is 5 * 8 + 2, so 0052.
  ASSERT_TRUE(e2e::WaitForText(s, 23, "A :   42 0052")) << e2e::RowText(s, 23);

  // Another one, assembled in the installed program's own editor.
  e2e::SendText(s, "O");
  ASSERT_TRUE(shows("Nombre del fichero fuente (.TRK) :")) << e2e::ScreenText(s);
  e2e::SendText(s, "MULT");
  e2e::SendKey(s, e2e::Key::Enter);
  ASSERT_TRUE(shows("Programa no ensamblado.")) << e2e::ScreenText(s);
  e2e::SendText(s, "s");
  ASSERT_TRUE(shows("MULT.TRK - producto por sumas repetidas")) << e2e::ScreenText(s);
  e2e::SendKey(s, e2e::Key::F3);
  ASSERT_TRUE(shows("Ensamblado correcto.")) << e2e::ScreenText(s);
  e2e::SendKey(s, e2e::Key::Esc);
  // The message has to be gone before the next Esc, so that the first one closes the message and
  // the second leaves the editor.
  ASSERT_TRUE(e2e::WaitFor(s, [&] { return e2e::ScreenText(s).find("Ensamblado correcto.") == std::string::npos; }));
  e2e::SendKey(s, e2e::Key::Esc);
  ASSERT_TRUE(shows("¿ Salvar el archivo. ? (s/n)")) << e2e::ScreenText(s);
  e2e::SendText(s, "n");
  ASSERT_TRUE(e2e::WaitForText(s, 25, "Programa : MULT.TRK")) << e2e::ScreenText(s);
  e2e::SendText(s, "J");
  ASSERT_TRUE(shows("EJECUTADA UNA INSTRUCCION HALT")) << e2e::ScreenText(s);
  // MULT ends with the same 42 in A as SUMA did.
  ASSERT_TRUE(e2e::WaitForText(s, 23, "A :   42 0052")) << e2e::RowText(s, 23);
  e2e::SendText(s, "S");
  ASSERT_TRUE(e2e::WaitForExit(s));
  EXPECT_EQ(e2e::ExitCode(s), 0);
}

}  // namespace
