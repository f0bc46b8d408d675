// The real program on a pseudo-terminal, the ways a student's work could be hidden or lost:
// rescues offered when an assembled program opens, a no over changes, a save of an unchanged
// text, undo by typed words.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/e2e/program_on_disk.h"
#include "tests/e2e/pty_harness.h"
#include "tests/platform/test_dir.h"

namespace {

class StudentWork : public ::testing::Test {
 protected:
  testing_support::ScratchDir dir;
  e2e::Session s;

  std::string File(const std::string& name) { return testing_support::ReadBytes(dir.path / name); }
  bool Exists(const std::string& name) { return std::filesystem::exists(dir.path / name); }
  bool Row(int row, const std::string& text) { return e2e::WaitForText(s, row, text); }
  bool Shows(const std::string& text) {
    return e2e::WaitFor(s, [&] { return e2e::ScreenText(s).find(text) != std::string::npos; });
  }
  void StartAndName(const std::string& name) {
    e2e::StartOptions o;
    o.workDir = dir.path.string();
    ASSERT_TRUE(e2e::Start(s, o));
    ASSERT_TRUE(Row(11, "BIENVENIDO")) << e2e::ScreenText(s);
    e2e::SendKey(s, e2e::Key::Enter);
    ASSERT_TRUE(Row(13, "Nombre del fichero fuente (.TRK) :")) << e2e::ScreenText(s);
    e2e::SendText(s, name);
    e2e::SendKey(s, e2e::Key::Enter);
  }
  void Assembled() {
    using namespace e2e_programs;
    WriteProgram(dir, "P", {Code("        CLR", Op(CLR)), Code("        HALT", Op(HALT)), {"        END"}});
  }
  void SetOld(const std::string& name, time_t seconds) {
    const timespec t[2] = {{seconds, 0}, {seconds, 0}};
    utimensat(AT_FDCWD, (dir.path / name).c_str(), t, 0);
  }
};

// An assembled program with a newer rescue: the offer comes before the simulator loads the
// old image; taken, the editor has the rescued text as unsaved changes.
TEST_F(StudentWork, ARescueIsOfferedBeforeAnAssembledProgramIsSimulated) {
  Assembled();
  for (const char* n : {"P.TRK", "P.OBJ", "P.LNK"}) SetOld(n, 1000);
  testing_support::WriteBytes(dir.path / "P.SAV", "; rescatado\r\n        HALT\r\n");
  StartAndName("P");
  ASSERT_TRUE(Shows("Hay texto rescatado de una sesión que no se salvó:")) << e2e::ScreenText(s);
  EXPECT_EQ(e2e::ScreenText(s).find("Programa : P.TRK"), std::string::npos) << "nothing loaded yet";
  e2e::SendText(s, "s");
  ASSERT_TRUE(Row(2, "│; rescatado")) << e2e::ScreenText(s);
  EXPECT_EQ(File("P.TRK").rfind("        CLR", 0), 0u) << "the source is unchanged until a save";
  // Leaving with s saves the rescued text.
  e2e::SendKey(s, e2e::Key::Esc);
  ASSERT_TRUE(Row(13, "Hay cambios sin salvar")) << e2e::ScreenText(s);
  e2e::SendText(s, "s");
  ASSERT_TRUE(Row(13, "Programa no ensamblado.")) << e2e::ScreenText(s);
  EXPECT_EQ(File("P.TRK"), "; rescatado\r\n        HALT\r\n");
  EXPECT_EQ(File("P.SAV"), "; rescatado\r\n        HALT\r\n") << "a rescue is never deleted";
}

// A declined rescue stays on disk and is not offered at the next opening.
TEST_F(StudentWork, ADeclinedRescueIsKeptAndNotOfferedAgain) {
  Assembled();
  for (const char* n : {"P.TRK", "P.OBJ", "P.LNK"}) SetOld(n, 1000);
  testing_support::WriteBytes(dir.path / "P.SAV", "; rescatado\r\n");
  StartAndName("P");
  ASSERT_TRUE(Shows("¿ Desea cargar el texto rescatado (s/n) ?")) << e2e::ScreenText(s);
  e2e::SendText(s, "n");
  ASSERT_TRUE(Row(25, "Programa : P.TRK")) << e2e::ScreenText(s);
  e2e::SendText(s, "S");
  ASSERT_TRUE(e2e::WaitForExit(s));
  EXPECT_EQ(File("P.SAV"), "; rescatado\r\n");

  e2e::Session again;
  e2e::StartOptions o;
  o.workDir = dir.path.string();
  ASSERT_TRUE(e2e::Start(again, o));
  ASSERT_TRUE(e2e::WaitForText(again, 11, "BIENVENIDO"));
  e2e::SendKey(again, e2e::Key::Enter);
  ASSERT_TRUE(e2e::WaitForText(again, 13, "Nombre del fichero fuente"));
  e2e::SendText(again, "P");
  e2e::SendKey(again, e2e::Key::Enter);
  ASSERT_TRUE(e2e::WaitForText(again, 25, "Programa : P.TRK")) << e2e::ScreenText(again);
  EXPECT_EQ(e2e::ScreenText(again).find("rescatado"), std::string::npos);
}

// F3, Esc, Esc, s on a text just assembled: nothing to write, so the image still belongs
// to the text and the program is simulated at once.
TEST_F(StudentWork, SavingAnUnchangedTextKeepsTheProgramAssembled) {
  testing_support::WriteBytes(dir.path / "P.TRK", "        CLR\r\n        HALT\r\n        END\r\n");
  StartAndName("P");
  ASSERT_TRUE(Row(13, "Programa no ensamblado.")) << e2e::ScreenText(s);
  e2e::SendText(s, "s");
  ASSERT_TRUE(Row(2, "│        CLR")) << e2e::ScreenText(s);
  e2e::SendKey(s, e2e::Key::F3);
  ASSERT_TRUE(Row(11, "Ensamblado correcto.")) << e2e::ScreenText(s);
  e2e::SendKey(s, e2e::Key::Esc);
  ASSERT_TRUE(e2e::WaitFor(s, [&] { return e2e::RowText(s, 11).find("Ensamblado") == std::string::npos; }));
  int64_t before = 0;
  {
    struct stat st {};
    stat((dir.path / "P.TRK").c_str(), &st);
    before = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
  }
  e2e::SendKey(s, e2e::Key::Esc);
  ASSERT_TRUE(Row(14, "¿ Salvar el archivo. ? (s/n)")) << e2e::ScreenText(s);
  e2e::SendText(s, "s");
  ASSERT_TRUE(Row(25, "Programa : P.TRK")) << e2e::ScreenText(s);
  EXPECT_EQ(e2e::ScreenText(s).find("Programa no ensamblado"), std::string::npos);
  struct stat st {};
  stat((dir.path / "P.TRK").c_str(), &st);
  EXPECT_EQ(st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec, before) << "the file was not rewritten";
}

// A no over changes keeps them as a rescue; Ctrl-Z takes back a typed word at a time and
// Ctrl-Y brings it back.
TEST_F(StudentWork, UndoByWordsAndANoThatKeepsACopy) {
  testing_support::WriteBytes(dir.path / "P.TRK", "fin\r\n");
  StartAndName("P");
  ASSERT_TRUE(Row(13, "Programa no ensamblado.")) << e2e::ScreenText(s);
  e2e::SendText(s, "s");
  ASSERT_TRUE(Row(2, "│fin")) << e2e::ScreenText(s);
  e2e::SendText(s, "LD /N ");
  ASSERT_TRUE(Row(2, "│LD /N fin")) << e2e::ScreenText(s);
  e2e::SendBytes(s, "\x1a");
  ASSERT_TRUE(Row(2, "│LD fin")) << e2e::ScreenText(s);
  e2e::SendBytes(s, "\x1a");
  ASSERT_TRUE(Row(2, "│fin ")) << e2e::ScreenText(s);
  e2e::SendBytes(s, "\x19");
  ASSERT_TRUE(Row(2, "│LD fin")) << e2e::ScreenText(s);
  e2e::SendKey(s, e2e::Key::Esc);
  ASSERT_TRUE(Row(13, "│  Hay cambios sin salvar: con n quedan en un fichero de rescate.  │")) << e2e::ScreenText(s);
  e2e::SendText(s, "n");
  ASSERT_TRUE(Row(13, "Programa no ensamblado.")) << e2e::ScreenText(s);
  EXPECT_EQ(File("P.SAV"), "LD fin\r\n");
  EXPECT_EQ(File("P.TRK"), "fin\r\n");
  // The copy this session made is not offered back to it.
  e2e::SendText(s, "s");
  ASSERT_TRUE(Row(2, "│fin ")) << e2e::ScreenText(s);
  EXPECT_EQ(e2e::ScreenText(s).find("rescatado"), std::string::npos);
}

}  // namespace
