// The real program on a pseudo-terminal with text from today's editors: a UTF-8 source with
// a BOM and TABs opens with its accents right and its notice, and the tools read it as the
// editor does; a paste from a word processor keeps its blanks and its comments.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/e2e/pty_harness.h"
#include "tests/platform/test_dir.h"

namespace {

class TodaysFiles : public ::testing::Test {
 protected:
  testing_support::ScratchDir dir;
  e2e::Session s;

  std::string File(const std::string& name) { return testing_support::ReadBytes(dir.path / name); }
  bool Row(int row, const std::string& text) { return e2e::WaitForText(s, row, text); }
  bool Shows(const std::string& text) {
    return e2e::WaitFor(s, [&] { return e2e::ScreenText(s).find(text) != std::string::npos; });
  }
  // The source in the folder, not assembled: the harness's walk into the editor.
  void OpenEditor(const std::string& name) {
    e2e::StartOptions o;
    o.workDir = dir.path.string();
    const e2e::Walked w = e2e::OpenEditor(s, e2e::UnassembledProgram(name, o));
    ASSERT_TRUE(w) << w.failure;
  }
  // tarkino-asm's verdict on a program of the scratch folder: its exit code.
  int AsmTool(const std::string& name) {
    const std::string command = "cd '" + dir.path.string() + "' && '" TARKINO_ASM_TOOL "' " + name + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

// gedit or Notepad saved it: UTF-8 with a BOM, TAB-indented, a comment of 79 characters.
const char* const kFromGedit =
    "\xEF\xBB\xBF; a\xC3\xB1o y m\xC3\xA1s\r\n"
    "\tLD\t/N\r\n"
    "\tHALT\t; una l\xC3\xADnea larga que pasa de los 77 caracteres con su TAB incluido xx\r\n"
    "N\tDATA\t7\r\n"
    "\tEND\r\n";

TEST_F(TodaysFiles, AUtf8SourceWithBomAndTabsOpensRightAndSavesInTheProgramsCodePage) {
  testing_support::WriteBytes(dir.path / "P.TRK", kFromGedit);
  testing_support::WriteBytes(dir.path / "Q.TRK", kFromGedit);
  // The tool reads it as the editor will: it assembles.
  EXPECT_EQ(AsmTool("Q"), 0);
  OpenEditor("P");
  ASSERT_TRUE(Shows("Texto en UTF-8 con BOM: convertido al código del programa, sin el BOM.")) << e2e::ScreenText(s);
  EXPECT_TRUE(Shows("4 líneas con TAB: blancos hasta la columna múltiplo de 8 siguiente.")) << e2e::ScreenText(s);
  EXPECT_TRUE(Shows("1 línea de más de 77 caracteres: quedan sus 77 primeros.")) << e2e::ScreenText(s);
  EXPECT_TRUE(Shows("Al salvar se escribe en el código del programa, con CR LF.")) << e2e::ScreenText(s);
  e2e::SendKey(s, e2e::Key::Home);  // closes the notice
  ASSERT_TRUE(Row(2, "│; año y más")) << e2e::ScreenText(s);
  EXPECT_TRUE(Row(3, "│        LD      /N")) << e2e::ScreenText(s);
  EXPECT_TRUE(Row(5, "│N       DATA    7")) << e2e::ScreenText(s);
  EXPECT_EQ(File("P.TRK"), kFromGedit) << "the file changes only when saved";
  e2e::SendKey(s, e2e::Key::F3);
  ASSERT_TRUE(Row(11, "Ensamblado correcto.")) << e2e::ScreenText(s);
  const std::string saved = File("P.TRK");
  EXPECT_EQ(saved.substr(0, 13), "; a\xA4o y m\xA0s\r\n") << "code page 437, no BOM, CR LF";
  EXPECT_EQ(saved.find('\t'), std::string::npos);
  EXPECT_EQ(AsmTool("P"), 0) << "the same verdict on the saved text";
}

// From a word processor: a non-breaking space, typographic quotes and a comment cut at 77.
TEST_F(TodaysFiles, APasteKeepsItsBlanksAndItsCommentsAndNamesTheLines) {
  testing_support::WriteBytes(dir.path / "P.TRK", "\r\n");
  OpenEditor("P");
  ASSERT_TRUE(Row(25, "Lin.   1")) << e2e::ScreenText(s);
  const std::string longComment = "        HALT    ; " + std::string(70, 'c');
  e2e::SendPaste(s, "        LD\xC2\xA0/N ; \xE2\x80\x9C" "cuenta\xE2\x80\x9D\r\n" + longComment + "\r\nN       DATA 1\r\n        END");
  ASSERT_TRUE(Shows("Líneas partidas: 2.")) << e2e::ScreenText(s);
  EXPECT_TRUE(Shows("Un comentario partido sigue en una línea que empieza por ;.")) << e2e::ScreenText(s);
  EXPECT_TRUE(Shows("Líneas con caracteres cambiados: 1.")) << e2e::ScreenText(s);
  e2e::SendKey(s, e2e::Key::Home);
  ASSERT_TRUE(Row(2, "│        LD /N ; \"cuenta\"")) << e2e::ScreenText(s);
  EXPECT_TRUE(Row(4, "│;" + std::string(11, 'c'))) << e2e::ScreenText(s);
  // It assembles: nothing of the comment became code.
  e2e::SendKey(s, e2e::Key::F3);
  ASSERT_TRUE(Shows("Ensamblado correcto.")) << e2e::ScreenText(s);
}

}  // namespace
