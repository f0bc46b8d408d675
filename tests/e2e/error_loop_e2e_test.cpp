// From an error to its line in the whole program: F3 and Enter put the cursor on the first
// error, F4 and Shift-F4 go round the errors, the legend names the current line's error, F5
// shows the list again, and the marks follow their lines as the student edits.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/pty_harness.h"
#include "tests/platform/test_dir.h"

namespace {

// Errors on lines 4 (an unknown operation) and 9 (X defined again).
const std::vector<std::string> kTwoErrors = {
    "; dos errores",  "INICIO  CLR",    "        LD   /X", "        SUB  /X", "        ADD  /X",
    "        ST   /X", "        HALT",   "X       DATA 1",  "X       DATA 2",  "        END",
};

class ErrorLoop : public ::testing::Test {
 protected:
  testing_support::ScratchDir dir;
  e2e::Session s;

  void Open(const std::vector<std::string>& lines, std::vector<std::string> env = {}) {
    std::string bytes;
    for (const std::string& l : lines) bytes += l + "\r\n";
    e2e::StartOptions o;
    o.workDir = dir.path.string();
    o.extraEnv = std::move(env);
    e2e::EditorWalk walk = e2e::UnassembledProgram("DOS", o);
    walk.files.push_back({"DOS.TRK", bytes});
    const e2e::Walked w = e2e::OpenEditor(s, walk);
    ASSERT_TRUE(w) << w.failure;
  }
  bool Row(int row, const std::string& text) { return e2e::WaitForText(s, row, text); }
  // The cursor on a line of a text that fits the window, at a column as the legend counts
  // it (the legend's position may give way to a long error copy).
  bool At(int line, int column) {
    return e2e::WaitFor(s, [&] {
      int c = 0, r = 0;
      e2e::CursorPosition(s, c, r);
      return r == line + 1 && c == column + 1;
    });
  }
  void AssembleAndLeaveTheList() {
    e2e::SendKey(s, e2e::Key::F3);
    ASSERT_TRUE(Row(1, "E R R O R E S    D E T E C T A D O S")) << e2e::ScreenText(s);
    ASSERT_TRUE(Row(3, "*** ERROR *** en linea nº 4 : Código de operación incorrecto.")) << e2e::ScreenText(s);
    ASSERT_TRUE(Row(4, "*** ERROR *** en linea nº 9 : Etiqueta ya definida.")) << e2e::ScreenText(s);
    e2e::SendKey(s, e2e::Key::Enter);
  }
};

TEST_F(ErrorLoop, EnterF4AndShiftF4GoFromErrorToErrorWithTheLegendNamingIt) {
  Open(kTwoErrors);
  AssembleAndLeaveTheList();
  ASSERT_TRUE(At(4, 1)) << e2e::ScreenText(s);
  EXPECT_TRUE(Row(25, "Código de operación incorrecto: SUB")) << e2e::RowText(s, 25);
  // Both error lines are marked in the frame column, the others not.
  EXPECT_TRUE(Row(5, "►        SUB  /X")) << e2e::ScreenText(s);
  EXPECT_TRUE(Row(10, "►X       DATA 2")) << e2e::ScreenText(s);
  EXPECT_TRUE(Row(9, "│X       DATA 1")) << e2e::ScreenText(s);

  e2e::SendKey(s, e2e::Key::F4);
  ASSERT_TRUE(At(9, 1)) << e2e::RowText(s, 25);
  EXPECT_TRUE(Row(25, "Etiqueta ya definida en la línea 8: X")) << e2e::RowText(s, 25);
  e2e::SendKey(s, e2e::Key::F4);  // past the last: the first again
  ASSERT_TRUE(At(4, 1)) << e2e::RowText(s, 25);
  e2e::SendKey(s, e2e::Key::F4, 1);  // Shift-F4, as this terminal sends it
  ASSERT_TRUE(At(9, 1)) << e2e::RowText(s, 25);
  e2e::SendKey(s, e2e::Key::F4, 1);
  ASSERT_TRUE(At(4, 1)) << e2e::RowText(s, 25);
  e2e::SendBytes(s, "\x1b[26~");  // Shift-F4 of rxvt and the Linux console; before the first: the last
  ASSERT_TRUE(At(9, 1)) << e2e::RowText(s, 25);

  // Off an error line the key names come back.
  e2e::SendKey(s, e2e::Key::Up);
  ASSERT_TRUE(Row(25, "F1-IMPRIME  F2-SALVA  F3-ENSAMBLA  ESC-SALIR  DOS.TRK")) << e2e::RowText(s, 25);

  // F5: the list again, and back where the cursor was.
  e2e::SendKey(s, e2e::Key::F5);
  ASSERT_TRUE(Row(3, "*** ERROR *** en linea nº 4 : Código de operación incorrecto.")) << e2e::ScreenText(s);
  e2e::SendKey(s, e2e::Key::Enter);
  ASSERT_TRUE(At(8, 1)) << e2e::ScreenText(s);
}

TEST_F(ErrorLoop, MarksFollowTheirLinesAndLeaveTheLinesThatChange) {
  Open(kTwoErrors);
  AssembleAndLeaveTheList();
  ASSERT_TRUE(At(4, 1)) << e2e::ScreenText(s);
  // A new line above both errors: they move down by one.
  e2e::SendKey(s, e2e::Key::Up);
  e2e::SendKey(s, e2e::Key::End);
  e2e::SendKey(s, e2e::Key::Enter);
  e2e::SendText(s, "        CLR");
  ASSERT_TRUE(At(4, 12)) << e2e::ScreenText(s);
  e2e::SendKey(s, e2e::Key::F4);
  ASSERT_TRUE(At(5, 1)) << e2e::ScreenText(s);
  EXPECT_TRUE(Row(6, "►        SUB  /X")) << e2e::ScreenText(s);
  // A change to the line takes its mark away; F4 then knows only the other.
  e2e::SendKey(s, e2e::Key::End);
  e2e::SendText(s, ";");
  ASSERT_TRUE(Row(6, "│        SUB  /X;")) << e2e::ScreenText(s);
  e2e::SendKey(s, e2e::Key::F4);
  ASSERT_TRUE(At(10, 1)) << e2e::ScreenText(s);
  e2e::SendKey(s, e2e::Key::F4);
  ASSERT_TRUE(At(10, 1)) << e2e::ScreenText(s);
  // Assembling again gives the marks of the new assembly only.
  e2e::SendKey(s, e2e::Key::Del);
  e2e::SendKey(s, e2e::Key::F3);
  ASSERT_TRUE(Row(3, "*** ERROR *** en linea nº 5 : Código de operación incorrecto.")) << e2e::ScreenText(s);
  EXPECT_EQ(e2e::RowText(s, 4).find("ERROR"), std::string::npos) << e2e::ScreenText(s);
  e2e::SendKey(s, e2e::Key::Enter);
  ASSERT_TRUE(At(5, 1)) << e2e::ScreenText(s);
  EXPECT_TRUE(Row(10, "│X       DATA 1")) << e2e::ScreenText(s);
  EXPECT_TRUE(Row(11, "│        END")) << e2e::ScreenText(s);
}

TEST_F(ErrorLoop, HintInTheLegendAndTabUnderTheNextWord) {
  Open({"INICIO  CLR", "", "        ld   /X", "X       DATA 1", "        END"});
  // Tab from under INICIO lands under CLR.
  e2e::SendKey(s, e2e::Key::Down);
  e2e::SendKey(s, e2e::Key::Tab);
  ASSERT_TRUE(At(2, 9)) << e2e::ScreenText(s);
  e2e::SendKey(s, e2e::Key::F3);
  ASSERT_TRUE(Row(3, "*** ERROR *** en linea nº 3 : Se esperaba una instrucción.")) << e2e::ScreenText(s);
  e2e::SendKey(s, e2e::Key::Enter);
  ASSERT_TRUE(At(3, 1)) << e2e::ScreenText(s);
  EXPECT_TRUE(Row(25, "Escriba LD en mayúsculas.")) << e2e::RowText(s, 25);
}

class FieldColours : public ErrorLoop, public ::testing::WithParamInterface<bool> {};

TEST_P(FieldColours, InColoursUnlessNoColor) {
  const bool colours = GetParam();
  Open(kTwoErrors, colours ? std::vector<std::string>{} : std::vector<std::string>{"NO_COLOR=1"});
  ASSERT_TRUE(Row(3, "INICIO  CLR")) << e2e::ScreenText(s);
  // INICIO a label, CLR an operation, "; dos errores" a comment, X of "LD /X" a symbol.
  const int label = e2e::PcForeground(e2e::CellAt(s, 2, 3));
  const int operation = e2e::PcForeground(e2e::CellAt(s, 10, 3));
  const int comment = e2e::PcForeground(e2e::CellAt(s, 2, 2));
  const int symbol = e2e::PcForeground(e2e::CellAt(s, 16, 4));
  EXPECT_EQ(symbol, 7);
  if (colours) {
    EXPECT_NE(label, 7);
    EXPECT_NE(operation, 7);
    EXPECT_NE(comment, 7);
    EXPECT_NE(label, operation);
  } else {
    EXPECT_EQ(label, 7);
    EXPECT_EQ(operation, 7);
    EXPECT_EQ(comment, 7);
  }
}

INSTANTIATE_TEST_SUITE_P(Terminal, FieldColours, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "InColours" : "NoColor"; });

}  // namespace
