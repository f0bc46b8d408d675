// The real program on a pseudo-terminal, the way students lose work or get another program's
// code: hang-up after hang-up, a folder that cannot take the rescue, names typed in lower
// case or too long or naming a FIFO, a save without assembling, an assembly stopped in its
// second pass, a huge link map, keys typed at the size notice, a dumb terminal.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/program_on_disk.h"
#include "tests/e2e/pty_harness.h"
#include "tests/platform/test_dir.h"

namespace {

class WorkKept : public ::testing::Test {
 protected:
  testing_support::ScratchDir dir;
  std::unique_ptr<e2e::Session> session = std::make_unique<e2e::Session>();
  e2e::Session& S() { return *session; }

  std::string File(const std::string& name) { return testing_support::ReadBytes(dir.path / name); }
  bool Exists(const std::string& name) { return std::filesystem::exists(dir.path / name); }
  bool Row(int row, const std::string& text) { return e2e::WaitForText(S(), row, text); }

  void Start(const e2e::StartOptions& base = {}) {
    e2e::StartOptions o = base;
    o.workDir = dir.path.string();
    ASSERT_TRUE(e2e::Start(S(), o));
  }
  void Greeted() {
    ASSERT_TRUE(Row(11, "BIENVENIDO")) << e2e::ScreenText(S());
    e2e::SendKey(S(), e2e::Key::Enter);
  }
  void Name(const std::string& name) {
    ASSERT_TRUE(Row(13, "Nombre del fichero fuente (.TRK) :")) << e2e::ScreenText(S());
    e2e::SendText(S(), name);
    e2e::SendKey(S(), e2e::Key::Enter);
  }
  // From the start to the editor on the existing, unassembled P.
  void OpenUnassembled() {
    e2e::StartOptions o;
    o.workDir = dir.path.string();
    const e2e::Walked w = e2e::OpenEditor(S(), e2e::UnassembledProgram("P", o));
    ASSERT_TRUE(w) << w.failure;
  }
  void HangUp() {
    e2e::SendSignal(S(), SIGHUP);
    ASSERT_TRUE(e2e::WaitForExit(S())) << e2e::ScreenText(S());
    EXPECT_EQ(e2e::TermSignal(S()), SIGHUP);
  }
  void Restart() { session = std::make_unique<e2e::Session>(); }
};

// Each hang-up with unsaved text leaves it under the next free name; the editor offers the
// newest, loaded as unsaved text, and the source never changes.
TEST_F(WorkKept, TwoThenThreeHangUpsEachKeepTheirText) {
  testing_support::WriteBytes(dir.path / "P.TRK", "original\r\n");
  // The first session: typed text, hang-up.
  OpenUnassembled();
  ASSERT_TRUE(Row(2, "│original")) << e2e::ScreenText(S());
  e2e::SendText(S(), "uno ");
  ASSERT_TRUE(Row(2, "│uno original"));
  HangUp();
  EXPECT_EQ(File("P.SAV"), "uno original\r\n");

  // The second: the rescue is offered as the program opens, before any other question,
  // and loaded; more is typed, hang-up again.
  Restart();
  Start();
  Greeted();
  Name("P");
  ASSERT_TRUE(e2e::WaitForText(S(), 11, "P.SAV.")) << e2e::ScreenText(S());
  ASSERT_TRUE(e2e::WaitFor(S(), [&] { return e2e::ScreenText(S()).find("¿ Desea cargar el texto rescatado (s/n) ?") != std::string::npos; }));
  e2e::SendText(S(), "s");
  ASSERT_TRUE(Row(2, "│uno original")) << e2e::ScreenText(S());
  e2e::SendText(S(), "dos ");
  ASSERT_TRUE(Row(2, "│dos uno original"));
  HangUp();
  EXPECT_EQ(File("P.SAV"), "uno original\r\n");
  EXPECT_EQ(File("P.SA1"), "dos uno original\r\n");

  // The third: the rescue taken last time is not offered again, the newer one is; declined,
  // it is kept, and the editor opens on the source without offering it once more.
  Restart();
  Start();
  Greeted();
  Name("P");
  ASSERT_TRUE(e2e::WaitFor(S(), [&] { return e2e::ScreenText(S()).find("  P.SA1.  ") != std::string::npos; }))
      << e2e::ScreenText(S());
  e2e::SendText(S(), "n");
  ASSERT_TRUE(Row(13, "Programa no ensamblado.")) << e2e::ScreenText(S());
  e2e::SendText(S(), "s");
  ASSERT_TRUE(Row(2, "│original")) << e2e::ScreenText(S());
  e2e::SendText(S(), "tres ");
  ASSERT_TRUE(Row(2, "│tres original"));
  HangUp();
  EXPECT_EQ(File("P.SAV"), "uno original\r\n");
  EXPECT_EQ(File("P.SA1"), "dos uno original\r\n");
  EXPECT_EQ(File("P.SA2"), "tres original\r\n");
  EXPECT_EQ(File("P.TRK"), "original\r\n");
  EXPECT_FALSE(Exists(".tarkino-state/tarkino/P.SAV")) << "the state folder keeps only the record of the answers";
}

// Where no rescue name is left beside the source, the state folder takes the text, and every
// start names the file and its program until the student answers its offer.
TEST_F(WorkKept, ARescueInTheStateFolderIsNamedAtEveryStartUntilAnswered) {
  testing_support::WriteBytes(dir.path / "P.TRK", "original\r\n");
  const std::vector<std::string> taken = [] {
    std::vector<std::string> names = {"P.SAV"};
    for (int n = 1; n <= 9; ++n) names.push_back("P.SA" + std::to_string(n));
    for (int n = 10; n <= 99; ++n) names.push_back("P.S" + std::to_string(n));
    return names;
  }();
  for (const std::string& n : taken) {
    testing_support::WriteBytes(dir.path / n, "ocupado\r\n");
    const timespec old[2] = {{1000, 0}, {1000, 0}};
    utimensat(AT_FDCWD, (dir.path / n).c_str(), old, 0);  // older than the source: not offered
  }
  OpenUnassembled();
  ASSERT_TRUE(Row(2, "│original")) << e2e::ScreenText(S());
  e2e::SendText(S(), "nuevo ");
  ASSERT_TRUE(Row(2, "│nuevo original"));
  HangUp();
  const std::string rescued = dir.path.string() + "/.tarkino-state/tarkino/P.SAV";
  ASSERT_TRUE(std::filesystem::exists(rescued));
  EXPECT_EQ(testing_support::ReadBytes(rescued), "nuevo original\r\n");
  for (const std::string& n : taken) EXPECT_EQ(File(n), "ocupado\r\n") << n;

  // Each start names it, with its program, as long as it waits for an answer.
  const std::string owner = "del programa " + dir.path.string() + "/P.TRK";
  for (int start = 0; start < 2; ++start) {
    Restart();
    Start();
    Greeted();
    ASSERT_TRUE(e2e::WaitFor(S(), [&] {
      const std::string screen = e2e::ScreenText(S());
      return screen.find("Texto sin salvar de una sesión anterior, guardado en:") != std::string::npos &&
             screen.find(".tarkino-state/tarkino/P.SAV") != std::string::npos && screen.find(owner) != std::string::npos;
    })) << "start " << start << "\n" << e2e::ScreenText(S());
    e2e::SendKey(S(), e2e::Key::Enter);
    if (start == 0) {
      Name("");
      ASSERT_TRUE(e2e::WaitForExit(S()));
    }
  }
  // Opening its program offers it; declined, it stays on disk and the next start goes
  // straight to the name prompt.
  Name("P");
  ASSERT_TRUE(e2e::WaitFor(S(), [&] { return e2e::ScreenText(S()).find("¿ Desea cargar el texto rescatado (s/n) ?") != std::string::npos; }))
      << e2e::ScreenText(S());
  e2e::SendText(S(), "n");
  ASSERT_TRUE(Row(13, "Programa no ensamblado.")) << e2e::ScreenText(S());
  e2e::SendText(S(), "n");
  ASSERT_TRUE(Row(13, "¿ Desea cargar otro programa (s/n)?")) << e2e::ScreenText(S());
  e2e::SendText(S(), "n");
  ASSERT_TRUE(e2e::WaitForExit(S()));
  EXPECT_EQ(testing_support::ReadBytes(rescued), "nuevo original\r\n") << "a declined rescue is kept";

  Restart();
  Start();
  Greeted();
  Name("");
  ASSERT_TRUE(e2e::WaitForExit(S())) << e2e::ScreenText(S());
  EXPECT_EQ(e2e::ExitCode(S()), 0);
}

// Keys typed while the size notice hides the screen are dropped: an Enter does not pass
// the welcome box unseen.
TEST_F(WorkKept, KeysAtTheSizeNoticeAreDropped) {
  e2e::StartOptions o;
  o.rows = 24;
  Start(o);
  ASSERT_TRUE(e2e::WaitFor(S(), [&] { return e2e::RowText(S(), 1).find("tarkino necesita al menos 80x25") != std::string::npos; }))
      << e2e::ScreenText(S());
  e2e::SendKey(S(), e2e::Key::Enter);
  e2e::SendText(S(), "P");
  e2e::SendKey(S(), e2e::Key::Enter);
  ASSERT_TRUE(e2e::WaitForKeysRead(S()));
  e2e::Resize(S(), 80, 25);
  e2e::SendText(S(), "x");  // ignored by the welcome box; makes the resize be taken in
  ASSERT_TRUE(Row(11, "BIENVENIDO")) << e2e::ScreenText(S());
  ASSERT_TRUE(e2e::WaitForKeysRead(S()));
  EXPECT_NE(e2e::RowText(S(), 11).find("BIENVENIDO"), std::string::npos) << e2e::ScreenText(S());
  e2e::SendKey(S(), e2e::Key::Enter);
  Name("");
  ASSERT_TRUE(e2e::WaitForExit(S())) << e2e::ScreenText(S());
  EXPECT_EQ(e2e::ExitCode(S()), 0);
}

// A terminal that cannot place the cursor is refused with a message, before anything is
// sent to it.
TEST_F(WorkKept, ADumbTerminalGetsAMessageAndExitCode2) {
  e2e::StartOptions o;
  o.term = "dumb";
  Start(o);
  ASSERT_TRUE(e2e::WaitForExit(S()));
  EXPECT_EQ(e2e::ExitCode(S()), 2);
  EXPECT_NE(S().output.find("no puede situar el cursor"), std::string::npos) << S().output;
  EXPECT_EQ(S().output.find("\x1b"), std::string::npos) << "escape sequences sent to a dumb terminal";
}

// ---- names ----

TEST_F(WorkKept, LowerCaseSumaOpensSumaTrk) {
  e2e_programs::WriteProgram(dir, "SUMA", {e2e_programs::Code("        HALT", e2e_programs::Op(e2e_programs::HALT))});
  Start();
  Greeted();
  Name("suma");
  ASSERT_TRUE(Row(25, "Programa : SUMA.TRK")) << e2e::ScreenText(S());
  EXPECT_FALSE(Exists("suma.TRK"));
  e2e::SendText(S(), "s");
  ASSERT_TRUE(e2e::WaitForExit(S())) << e2e::ScreenText(S());
}

TEST_F(WorkKept, Practica02AsksBeforeItBecomesPracticaTrk) {
  testing_support::WriteBytes(dir.path / "PRACTICA.TRK", "; la primera\r\n");
  Start();
  Greeted();
  Name("PRACTICA02");
  ASSERT_TRUE(e2e::WaitFor(S(), [&] {
    return e2e::ScreenText(S()).find("El nombre tiene más de 8 caracteres: el programa será PRACTICA.TRK.") != std::string::npos;
  })) << e2e::ScreenText(S());
  e2e::SendText(S(), "n");
  Name("P2");
  ASSERT_TRUE(Row(13, "Archivo nuevo.")) << e2e::ScreenText(S());
  e2e::SendText(S(), "nn");
  ASSERT_TRUE(e2e::WaitForExit(S())) << e2e::ScreenText(S());
  EXPECT_EQ(File("PRACTICA.TRK"), "; la primera\r\n");
}

TEST_F(WorkKept, AFifoNameGetsItsBoxAndNeverHangs) {
  ASSERT_EQ(mkfifo((dir.path / "TUBO.TRK").c_str(), 0644), 0);
  Start();
  Greeted();
  Name("TUBO");
  ASSERT_TRUE(e2e::WaitFor(S(), [&] {
    return e2e::ScreenText(S()).find("TUBO.TRK no es un fichero normal (tubería o dispositivo).") != std::string::npos;
  })) << e2e::ScreenText(S());
  e2e::SendKey(S(), e2e::Key::Enter);
  Name("");
  ASSERT_TRUE(e2e::WaitForExit(S())) << e2e::ScreenText(S());
  EXPECT_EQ(e2e::ExitCode(S()), 0);
}

// ---- what is simulated belongs to the text ----

const std::vector<e2e_programs::Line> kOldSum = {
    e2e_programs::Code("        LD   /3", e2e_programs::Op(e2e_programs::LD, 3)),
    e2e_programs::Code("        ADD  /4", e2e_programs::Op(e2e_programs::ADD, 4)),
    e2e_programs::Code("        HALT", e2e_programs::Op(e2e_programs::HALT)),
    e2e_programs::Code("        DATA 5", 5),
    e2e_programs::Code("        DATA 7", 7),
    {"        END"},
};

// Saved with F2 and never assembled: the old image is not shown beside the new text.
TEST_F(WorkKept, F2WithoutF3LeadsToProgramaNoEnsamblado) {
  e2e_programs::WriteProgram(dir, "P", kOldSum);
  Start();
  Greeted();
  Name("P");
  ASSERT_TRUE(Row(25, "Programa : P.TRK")) << e2e::ScreenText(S());
  e2e::SendText(S(), "e");  // Editar/Ensamblar
  ASSERT_TRUE(Row(2, "│        LD   /3")) << e2e::ScreenText(S());
  e2e::SendText(S(), "; cambiado");
  e2e::SendKey(S(), e2e::Key::F2);
  ASSERT_TRUE(e2e::WaitForKeysRead(S()));
  e2e::SendKey(S(), e2e::Key::Esc);
  ASSERT_TRUE(Row(14, "¿ Salvar el archivo. ? (s/n)")) << e2e::ScreenText(S());
  e2e::SendText(S(), "n");
  ASSERT_TRUE(Row(13, "Programa no ensamblado.  ¿ Quiere entrar al editor (s/n) ?")) << e2e::ScreenText(S());
  EXPECT_EQ(e2e::ScreenText(S()).find("0003"), std::string::npos) << "the old image was loaded";
  e2e::SendText(S(), "nn");
  ASSERT_TRUE(Row(13, "Programa no ensamblado.")) << e2e::ScreenText(S());
  e2e::SendText(S(), "nn");
  ASSERT_TRUE(e2e::WaitForExit(S())) << e2e::ScreenText(S());
}

// An assembly that a full disk stops in its second pass (here the user's file size limit,
// 512 bytes, which the 1024-byte image passes) leaves no image of the old program.
TEST_F(WorkKept, AnAssemblyFailedInPass2IsNeverSimulated) {
  e2e_programs::WriteProgram(dir, "P", kOldSum);
  const std::filesystem::path script = dir.path / "limited.sh";
  testing_support::WriteBytes(script, "#!/bin/sh\nulimit -f 1\nexec \"$TARKINO_UNDER_TEST\"\n");
  chmod(script.c_str(), 0755);
  e2e::StartOptions o;
  o.program = script.string();
  o.extraEnv = {std::string("TARKINO_UNDER_TEST=") + TARKINO_PROGRAM_UNDER_TEST};
  Start(o);
  Greeted();
  Name("P");
  ASSERT_TRUE(Row(25, "Programa : P.TRK")) << e2e::ScreenText(S());
  e2e::SendText(S(), "e");
  ASSERT_TRUE(Row(2, "│        LD   /3")) << e2e::ScreenText(S());
  e2e::SendKey(S(), e2e::Key::Del);  // the new text: ADD /4, HALT, ...
  ASSERT_TRUE(Row(2, "│        ADD  /4")) << e2e::ScreenText(S());
  e2e::SendKey(S(), e2e::Key::F3);
  // The assembly's failure shows its box and goes back to the editor, as a save's does.
  ASSERT_TRUE(Row(13, "*** ERROR *** : Disco lleno.")) << e2e::ScreenText(S());
  e2e::SendText(S(), "x");
  ASSERT_TRUE(Row(2, "│        ADD  /4")) << e2e::ScreenText(S());
  e2e::SendKey(S(), e2e::Key::Esc);
  ASSERT_TRUE(Row(14, "¿ Salvar el archivo. ? (s/n)")) << e2e::ScreenText(S());
  e2e::SendText(S(), "n");
  ASSERT_TRUE(Row(13, "Programa no ensamblado.")) << e2e::ScreenText(S());
  e2e::SendText(S(), "nn");
  ASSERT_TRUE(e2e::WaitForExit(S())) << e2e::ScreenText(S());
  EXPECT_EQ(e2e::ExitCode(S()), 0);
  EXPECT_TRUE(Exists("P.LNK")) << "the new link map is complete";
  EXPECT_FALSE(Exists("P.OBJ")) << "the old image would be simulated beside the new link map";

  Restart();
  Start();
  Greeted();
  Name("P");
  ASSERT_TRUE(Row(13, "Programa no ensamblado.")) << e2e::ScreenText(S());
  e2e::SendText(S(), "nn");
  ASSERT_TRUE(e2e::WaitForExit(S())) << e2e::ScreenText(S());
}

// A sparse link map of 100 GB ends in the fatal box of a read failure, not in an abort.
TEST_F(WorkKept, AHugeLinkMapEndsInTheFatalBox) {
  e2e_programs::WriteProgram(dir, "P", kOldSum);
  if (truncate((dir.path / "P.LNK").c_str(), off_t{100} << 30) != 0) GTEST_SKIP() << "no sparse file of 100 GB here";
  const timespec later[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
  utimensat(AT_FDCWD, (dir.path / "P.OBJ").c_str(), later, 0);  // still one assembly
  Start();
  Greeted();
  Name("P");
  ASSERT_TRUE(Row(13, "*** ERROR FATAL *** en acceso a periférico.")) << e2e::ScreenText(S());
  e2e::SendText(S(), "x");
  ASSERT_TRUE(e2e::WaitForExit(S())) << e2e::ScreenText(S());
  EXPECT_EQ(e2e::ExitCode(S()), 1);
}

}  // namespace
