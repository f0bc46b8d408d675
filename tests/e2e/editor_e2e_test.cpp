// The editor in the real program on a pseudo-terminal: a new program typed in, saved,
// assembled with errors and their pages, fixed, assembled, left with the save question
// and simulated; failures that keep the typing; the rescue file on hang-up.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/pty_harness.h"
#include "tests/platform/test_dir.h"

namespace {

const std::string kBlankWindowRow = "│" + std::string(77, ' ') + "│ ";

class EditorE2E : public ::testing::Test {
 protected:
  testing_support::ScratchDir dir;
  e2e::Session s;

  std::string File(const std::string& name) { return testing_support::ReadBytes(dir.path / name); }
  bool Exists(const std::string& name) { return std::filesystem::exists(dir.path / name); }

  bool Row(int row, const std::string& text) { return e2e::WaitForText(s, row, text); }
  bool StartsWith(int row, const std::string& text) { return e2e::RowText(s, row).rfind(text, 0) == 0; }

  void Type(const std::string& text) { e2e::SendText(s, text); }
  void Line(const std::string& text) {
    e2e::SendText(s, text);
    e2e::SendKey(s, e2e::Key::Enter);
  }
  void Press(e2e::Key key, int times = 1) {
    for (int i = 0; i < times; ++i) e2e::SendKey(s, key);
  }
  // The legend's position display: "Lin. " then the line number right-aligned in 3.
  bool At(int line, int column) {
    const std::string number = std::to_string(line);
    std::string want = "Lin. ";
    if (number.size() < 3) want.append(3 - number.size(), ' ');
    want += number;
    std::string col = "Col. ";
    col += std::to_string(column);
    return e2e::WaitFor(s, [&] {
      const std::string r = e2e::RowText(s, 25);
      return r.substr(60, want.size()) == want && r.substr(70, col.size()) == col;
    });
  }

  // Start, greet, name the program and say yes to the editor, in this test's folder.
  void OpenEditor(e2e::EditorWalk walk) {
    walk.start.workDir = dir.path.string();
    const e2e::Walked w = e2e::OpenEditor(s, walk);
    ASSERT_TRUE(w) << w.failure;
  }
  void EnterEditorForNewProgram(const std::string& name, std::vector<std::string> env = {}) {
    e2e::StartOptions o;
    o.extraEnv = std::move(env);
    OpenEditor(e2e::NewProgram(name, o));
    ASSERT_TRUE(At(1, 1)) << e2e::ScreenText(s);
  }
};

TEST_F(EditorE2E, NewProgramTypedAssembledFixedAndSimulated) {
  EnterEditorForNewProgram("PRUEBA");
  EXPECT_EQ(e2e::RowText(s, 1), "┌" + [] {
    std::string r;
    for (int i = 0; i < 77; ++i) r += "─";
    return r;
  }() + "┐ ");
  EXPECT_TRUE(StartsWith(25, "F1-IMPRIME  F2-SALVA  F3-ENSAMBLA  ESC-SALIR  PRUEBA.TRK")) << e2e::RowText(s, 25);
  ASSERT_TRUE(Exists("PRUEBA.TRK"));
  EXPECT_EQ(File("PRUEBA.TRK"), "") << "a new program's file is created empty";

  // 21 lines with an unknown operation: two pages of errors.
  std::vector<std::string> text(21, "        SUB  /X");
  text.push_back("X       DATA 5");
  text.push_back("        END");
  for (size_t i = 0; i + 1 < text.size(); ++i) Line(text[i]);
  Type(text.back());
  ASSERT_TRUE(At(23, 12)) << e2e::ScreenText(s);
  // Enter on row 23 scrolled: line 2 is on the first row, line 23 on the last.
  EXPECT_EQ(e2e::RowText(s, 23), "│        END" + std::string(66, ' ') + "│ ");
  EXPECT_TRUE(StartsWith(22, "│X       DATA 5  ")) << e2e::RowText(s, 22);
  EXPECT_TRUE(StartsWith(2, "│        SUB  /X ")) << e2e::RowText(s, 2);

  Press(e2e::Key::F2);
  ASSERT_TRUE(e2e::WaitForKeysRead(s));
  std::string saved;
  for (const auto& l : text) saved += l + "\r\n";
  EXPECT_EQ(File("PRUEBA.TRK"), saved);

  Press(e2e::Key::F3);
  ASSERT_TRUE(Row(1, "   E R R O R E S    D E T E C T A D O S   E N   :  PRUEBA.TRK   ")) << e2e::ScreenText(s);
  ASSERT_TRUE(Row(25, "   Pulse <RC> para ver más errores."));
  EXPECT_TRUE(StartsWith(3, "*** ERROR *** en linea nº 1 : Código de operación incorrecto.")) << e2e::RowText(s, 3);
  EXPECT_TRUE(StartsWith(22, "*** ERROR *** en linea nº 2")) << e2e::RowText(s, 22);
  EXPECT_EQ(e2e::PcBackground(e2e::CellAt(s, 1, 1)), 7);
  EXPECT_EQ(e2e::PcForeground(e2e::CellAt(s, 1, 1)), 1);
  // Keys other than Enter leave the page as it is.
  Type("x");
  Press(e2e::Key::Esc);
  ASSERT_TRUE(e2e::WaitForKeysRead(s));
  EXPECT_NE(e2e::RowText(s, 25).find("ver más errores"), std::string::npos);
  Press(e2e::Key::Enter);
  ASSERT_TRUE(Row(6, "   Pulse <RC> para ir al Editor.")) << e2e::ScreenText(s);
  EXPECT_TRUE(StartsWith(3, "*** ERROR *** en linea nº 21")) << e2e::RowText(s, 3);
  Press(e2e::Key::Enter);
  // Back on the first error's line, marked in the frame.
  ASSERT_TRUE(Row(2, "►        SUB  /X")) << e2e::ScreenText(s);
  // The legend names the error there, in the place of the position too when it is long.
  ASSERT_TRUE(Row(25, "Código de operación incorrecto: SUB")) << e2e::RowText(s, 25);
  // The cursor's move may reach the terminal after the legend's text.
  int column = 0, row = 0;
  EXPECT_TRUE(e2e::WaitFor(s, [&] {
    e2e::CursorPosition(s, column, row);
    return column == 2 && row == 2;
  })) << "cursor at column " << column << ", row " << row;
  EXPECT_FALSE(Exists("PRUEBA.LNK"));
  EXPECT_FALSE(Exists("PRUEBA.OBJ"));

  // Fix it: the 21 bad lines go, two good ones come in their place.
  Press(e2e::Key::Del, 21);
  ASSERT_TRUE(Row(2, "│X       DATA 5")) << e2e::ScreenText(s);
  Line("        LD   /X");
  Line("        HALT");
  ASSERT_TRUE(Row(4, "│X       DATA 5")) << e2e::ScreenText(s);
  ASSERT_TRUE(At(3, 1));

  Press(e2e::Key::F3);
  ASSERT_TRUE(Row(11, "│ Ensamblado correcto. <ESC> para volver a editar. │")) << e2e::ScreenText(s);
  EXPECT_TRUE(Exists("PRUEBA.OBJ"));
  EXPECT_TRUE(Exists("PRUEBA.LNK"));
  Press(e2e::Key::Enter);
  ASSERT_TRUE(e2e::WaitForKeysRead(s));
  EXPECT_NE(e2e::RowText(s, 11).find("Ensamblado correcto."), std::string::npos) << "only Esc closes it";
  Press(e2e::Key::Esc);
  ASSERT_TRUE(e2e::WaitFor(s, [&] { return e2e::RowText(s, 11) == kBlankWindowRow; })) << e2e::ScreenText(s);
  ASSERT_TRUE(At(1, 1));
  EXPECT_TRUE(StartsWith(2, "│        LD   /X  ")) << e2e::RowText(s, 2);

  // Leave: the question, and Del reads as S.
  Type("; fin ");
  Press(e2e::Key::Esc);
  // Over changes, a line of its own says what a no would do with them.
  ASSERT_TRUE(Row(13, "│  Hay cambios sin salvar: con n quedan en un fichero de rescate.  │")) << e2e::ScreenText(s);
  ASSERT_TRUE(Row(14, "¿ Salvar el archivo. ? (s/n)")) << e2e::ScreenText(s);
  Press(e2e::Key::Del);
  // Saved after the assembly: its object image no longer belongs to the text, so the
  // program is not assembled until F3 runs again.
  ASSERT_TRUE(Row(13, "Programa no ensamblado.")) << e2e::ScreenText(s);
  Type("s");
  ASSERT_TRUE(Row(2, "│; fin         LD   /X")) << e2e::ScreenText(s);
  Press(e2e::Key::F3);
  ASSERT_TRUE(Row(11, "│ Ensamblado correcto. <ESC> para volver a editar. │")) << e2e::ScreenText(s);
  Press(e2e::Key::Esc);
  ASSERT_TRUE(e2e::WaitFor(s, [&] { return e2e::RowText(s, 11) == kBlankWindowRow; })) << e2e::ScreenText(s);
  Press(e2e::Key::Esc);
  ASSERT_TRUE(Row(14, "│  ¿ Salvar el archivo. ? (s/n)  │")) << e2e::ScreenText(s);
  Type("n");
  // The simulator with the program just assembled.
  ASSERT_TRUE(Row(25, "Programa : PRUEBA.TRK")) << e2e::ScreenText(s);
  ASSERT_TRUE(Row(2, "EJECUCION"));
  ASSERT_TRUE(e2e::WaitFor(s, [&] { return e2e::ScreenText(s).find("        HALT") != std::string::npos; }))
      << e2e::ScreenText(s);
  EXPECT_EQ(File("PRUEBA.TRK"), "; fin         LD   /X\r\n        HALT\r\nX       DATA 5\r\n        END\r\n");
  Type("J");
  ASSERT_TRUE(e2e::WaitFor(s, [&] {
    return e2e::ScreenText(s).find("EJECUTADA UNA INSTRUCCION HALT") != std::string::npos;
  })) << e2e::ScreenText(s);
  Type("S");
  ASSERT_TRUE(e2e::WaitForExit(s));
  EXPECT_EQ(e2e::ExitCode(s), 0);
}

// A printer that is not there and a source that cannot be written: each shows its box, and
// the typing goes on; the save after Esc that fails returns to the editor.
TEST_F(EditorE2E, FailedPrintAndSavesKeepTheText) {
  testing_support::ScratchDir noSpooler;
  EnterEditorForNewProgram("P", {"PATH=" + noSpooler.path.string()});
  Type("abc");
  Press(e2e::Key::F1);
  ASSERT_TRUE(Row(13, "│ *** ERROR *** : No hay impresora. ")) << e2e::ScreenText(s);
  ASSERT_TRUE(Row(14, "│ No se ha impreso. El texto sigue en el editor. ")) << e2e::ScreenText(s);
  Type("k");
  ASSERT_TRUE(e2e::WaitFor(s, [&] { return e2e::RowText(s, 13) == kBlankWindowRow; }));
  Type("d");
  ASSERT_TRUE(Row(2, "│abcd "));

  // The source turns into a folder: nothing can replace it.
  std::filesystem::remove(dir.path / "P.TRK");
  std::filesystem::create_directory(dir.path / "P.TRK");
  Press(e2e::Key::F2);
  ASSERT_TRUE(Row(13, "│ *** ERROR *** : Acceso a fichero denegado. ")) << e2e::ScreenText(s);
  ASSERT_TRUE(Row(14, "│ No se ha salvado el archivo. El texto sigue en el editor. │")) << e2e::ScreenText(s);
  Press(e2e::Key::Home);  // closes the box, both of its bytes
  ASSERT_TRUE(e2e::WaitFor(s, [&] { return e2e::RowText(s, 13) == kBlankWindowRow; }));
  Type("e");
  ASSERT_TRUE(Row(2, "│abcde "));
  ASSERT_TRUE(At(1, 6));

  Press(e2e::Key::Esc);
  ASSERT_TRUE(Row(14, "¿ Salvar el archivo. ? (s/n)"));
  Type("s");
  ASSERT_TRUE(Row(13, "│ *** ERROR *** : Acceso a fichero denegado. ")) << e2e::ScreenText(s);
  ASSERT_TRUE(Row(14, "│ No se ha salvado el archivo. El texto sigue en el editor. │")) << e2e::ScreenText(s);
  Type("k");
  // Back in the editor, no question, the text whole.
  ASSERT_TRUE(e2e::WaitFor(s, [&] {
    return e2e::RowText(s, 14) == kBlankWindowRow && e2e::RowText(s, 13) == kBlankWindowRow;
  })) << e2e::ScreenText(s);
  ASSERT_TRUE(At(1, 6));
  Type("f");
  ASSERT_TRUE(Row(2, "│abcdef "));

  std::filesystem::remove(dir.path / "P.TRK");
  Press(e2e::Key::Esc);
  ASSERT_TRUE(Row(14, "¿ Salvar el archivo. ? (s/n)"));
  Type("S");
  ASSERT_TRUE(Row(2, "EJECUCION")) << e2e::ScreenText(s);
  EXPECT_EQ(File("P.TRK"), "abcdef\r\n");
  // Not assembled: the main loop asks once more after the editor's pass, then ends.
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_TRUE(Row(13, "Programa no ensamblado.")) << e2e::ScreenText(s);
    Type("n");
    ASSERT_TRUE(Row(13, "¿ Desea cargar otro programa (s/n)?"));
    Type("n");
  }
  ASSERT_TRUE(e2e::WaitForExit(s)) << e2e::ScreenText(s);
  EXPECT_EQ(e2e::ExitCode(s), 0);
}

TEST_F(EditorE2E, HangUpWithUnsavedTypingWritesTheRescueFile) {
  EnterEditorForNewProgram("RESCATE");
  Line("        LD   /X");
  Type("        HALT");
  ASSERT_TRUE(At(2, 13));
  e2e::SendSignal(s, SIGHUP);
  ASSERT_TRUE(e2e::WaitForExit(s));
  EXPECT_EQ(e2e::TermSignal(s), SIGHUP);
  EXPECT_EQ(File("RESCATE.SAV"), "        LD   /X\r\n        HALT\r\n");
  EXPECT_EQ(File("RESCATE.TRK"), "") << "the source keeps its last saved state";
}

TEST_F(EditorE2E, TerminationAfterSavingLeavesNoRescueFile) {
  EnterEditorForNewProgram("GUARDADO");
  Type("        END");
  Press(e2e::Key::F2);
  ASSERT_TRUE(e2e::WaitForKeysRead(s));
  EXPECT_EQ(File("GUARDADO.TRK"), "        END\r\n");
  e2e::SendSignal(s, SIGTERM);
  ASSERT_TRUE(e2e::WaitForExit(s));
  EXPECT_EQ(e2e::TermSignal(s), SIGTERM);
  EXPECT_FALSE(Exists("GUARDADO.SAV"));
}

// ---- pasting and typing ----

// A line with its TABs as blanks up to the next multiple of 8, as the editor takes a paste.
std::string WithoutTabs(const std::string& line) {
  std::string out;
  for (char c : line) {
    if (c == '\t') {
      out.append(8 - out.size() % 8, ' ');
    } else {
      out += c;
    }
  }
  return out;
}

// A file of 300 lines from course notes, TABs between the fields and 10 lines of exactly 77
// characters, pasted in one go with the line ends of any system: saved, it is the file
// itself with CR LF and blanks for the TABs, byte for byte.
TEST_F(EditorE2E, APastedFileArrivesWholeAndIsSavedByteExact) {
  std::string paste, saved;
  std::vector<std::string> lines;
  for (int i = 1; i <= 300; ++i) {
    std::string line;
    if (i % 30 == 0) {
      line = "; linea " + std::to_string(i) + " ";
      line.resize(77, '=');
    } else if (i % 3 == 0) {
      line = "X" + std::to_string(i) + "\tDATA\t5";
    } else {
      line = "\tADD\t/Y" + std::to_string(i) + "\t; suma";
    }
    lines.push_back(line);
    paste += line + (i % 7 == 0 ? "\r\n" : i % 11 == 0 ? "\r" : "\n");
    saved += WithoutTabs(line) + "\r\n";
  }
  ASSERT_EQ(WithoutTabs(lines[1]), "        ADD     /Y2     ; suma");
  ASSERT_EQ(WithoutTabs(lines[2]), "X3      DATA    5");
  EnterEditorForNewProgram("PEGADO");
  const size_t before = e2e::BytesWritten(s);
  e2e::SendPaste(s, paste);
  // The cursor after the paste, on the empty line its last line end made, the window
  // showing the paste's end.
  ASSERT_TRUE(At(301, 1)) << e2e::ScreenText(s);
  ASSERT_TRUE(e2e::WaitFor(s, [&] {
    return StartsWith(22, "│; linea 300 =====") && StartsWith(21, "│        ADD     /Y299   ; suma ") &&
           StartsWith(19, "│X297    DATA    5 ") && e2e::RowText(s, 23) == kBlankWindowRow;
  })) << e2e::ScreenText(s);
  ASSERT_TRUE(e2e::WaitForKeysRead(s));
  EXPECT_LT(e2e::BytesWritten(s) - before, 4000u) << "the paste is drawn once, not line by line";
  Press(e2e::Key::Backspace);  // the empty last line goes
  ASSERT_TRUE(At(300, 1)) << e2e::ScreenText(s);
  Press(e2e::Key::F2);
  ASSERT_TRUE(e2e::WaitForKeysRead(s));
  EXPECT_EQ(File("PEGADO.TRK"), saved);
}

TEST_F(EditorE2E, APastedLineOver77IsSplitAndTheStudentIsToldOnce) {
  EnterEditorForNewProgram("LARGA");
  const std::string comment = "        LD   /X  ; " + std::string(90, 'c');
  e2e::SendPaste(s, "        END\r\n" + comment + "\r\n€X");
  // One box, its lines in the order of what happened.
  const std::vector<std::string> box = {"1 línea pegada tenía más de 77 caracteres: se ha partido.",
                                        "Se ha omitido 1 carácter que el editor no admite.",
                                        "Pulse una tecla para continuar."};
  ASSERT_TRUE(e2e::WaitFor(s, [&] {
    const std::string screen = e2e::ScreenText(s);
    size_t at = 0;
    for (const std::string& line : box) {
      at = screen.find(line, at);
      if (at == std::string::npos) return false;
    }
    return true;
  })) << e2e::ScreenText(s);
  Type("k");  // closes the box and types nothing
  ASSERT_TRUE(e2e::WaitFor(s, [&] { return e2e::ScreenText(s).find("se ha partido") == std::string::npos; }))
      << e2e::ScreenText(s);
  ASSERT_TRUE(At(4, 2)) << e2e::ScreenText(s);
  Press(e2e::Key::F2);
  ASSERT_TRUE(e2e::WaitForKeysRead(s));
  // The cut falls inside the comment: its rest goes on as a comment line.
  EXPECT_EQ(File("LARGA.TRK"), "        END\r\n" + comment.substr(0, 77) + "\r\n;" + comment.substr(77) + "\r\nX\r\n");
}

// Typing a full line and Enter keeps all 77 characters; Ctrl-J types nothing; ⌂ is typed.
TEST_F(EditorE2E, TypedFullLineCtrlJAndHouse) {
  EnterEditorForNewProgram("TECLAS");
  const std::string full = "; " + std::string(75, '-');
  Type(full);
  ASSERT_TRUE(At(1, 77));
  Press(e2e::Key::Enter);
  e2e::SendBytes(s, "\n");
  Type("a⌂b");
  ASSERT_TRUE(At(2, 4)) << e2e::ScreenText(s);
  Press(e2e::Key::F2);
  ASSERT_TRUE(e2e::WaitForKeysRead(s));
  EXPECT_EQ(File("TECLAS.TRK"), full + "\r\na\x7f" "b\r\n");
}

TEST_F(EditorE2E, UndoOfDelBringsTheLineBackAndRedoTakesItAgain) {
  EnterEditorForNewProgram("DESHACER");
  Line("        LD   /X");
  Line("        HALT");
  Type("X       DATA 5");
  Press(e2e::Key::Up);
  ASSERT_TRUE(At(2, 1)) << e2e::ScreenText(s);
  Press(e2e::Key::Del);
  ASSERT_TRUE(e2e::WaitFor(s, [&] {
    return StartsWith(3, "│X       DATA 5 ") && e2e::RowText(s, 4) == kBlankWindowRow;
  })) << e2e::ScreenText(s);
  Press(e2e::Key::Home);
  Press(e2e::Key::Up);
  e2e::SendBytes(s, "\x1a");  // Ctrl-Z
  ASSERT_TRUE(e2e::WaitFor(s, [&] {
    return StartsWith(2, "│        LD   /X ") && StartsWith(3, "│        HALT ") && StartsWith(4, "│X       DATA 5 ");
  })) << e2e::ScreenText(s);
  ASSERT_TRUE(At(2, 1)) << "the cursor is back where the line was deleted";
  e2e::SendBytes(s, "\x19");  // Ctrl-Y
  ASSERT_TRUE(Row(3, "│X       DATA 5 ")) << e2e::ScreenText(s);
  e2e::SendBytes(s, "\x1a");
  ASSERT_TRUE(Row(3, "│        HALT ")) << e2e::ScreenText(s);
  // A paste is undone in one step.
  Press(e2e::Key::End);
  e2e::SendPaste(s, "\n        END\n");
  ASSERT_TRUE(Row(4, "│        END ")) << e2e::ScreenText(s);
  e2e::SendBytes(s, "\x1a");
  ASSERT_TRUE(Row(4, "│X       DATA 5 ")) << e2e::ScreenText(s);
  Press(e2e::Key::F2);
  ASSERT_TRUE(e2e::WaitForKeysRead(s));
  EXPECT_EQ(File("DESHACER.TRK"), "        LD   /X\r\n        HALT\r\nX       DATA 5\r\n");
}

// A source written elsewhere, with a line too long, a NUL and text hidden after a Ctrl-Z:
// the box says what the editor keeps before anything can be typed, and leaving without
// saving leaves the file byte for byte.
TEST_F(EditorE2E, OpeningAFileItCannotShowWholeSaysSoFirst) {
  std::string file = "        LD   /X   ; " + std::string(70, '*') + "\r\n        HALT";
  file += '\0';
  file += "\r\nX       DATA 5\r\n\x1A" "perdido\r\n";
  e2e::EditorWalk walk = e2e::UnassembledProgram("RARO", {});
  walk.files = {{"RARO.TRK", file}};
  OpenEditor(walk);
  const std::vector<std::string> box = {"El editor no puede mostrar RARO.TRK tal como es:",
                                        "1 línea de más de 77 caracteres: quedan sus 77 primeros.",
                                        "Un Ctrl-Z termina el texto tras la línea 3:",
                                        "no se carga la línea que le sigue.",
                                        "1 línea con caracteres de control: quedan, vistos como símbolos.",
                                        "El archivo no cambia mientras no lo salve.",
                                        "Pulse una tecla para continuar."};
  ASSERT_TRUE(e2e::WaitFor(s, [&] {
    const std::string screen = e2e::ScreenText(s);
    size_t at = 0;
    for (const std::string& line : box) {
      at = screen.find(line, at);
      if (at == std::string::npos) return false;
    }
    return true;
  })) << e2e::ScreenText(s);
  Type("z");  // closes the box, types nothing
  ASSERT_TRUE(e2e::WaitFor(s, [&] { return e2e::ScreenText(s).find("Ctrl-Z") == std::string::npos; }))
      << e2e::ScreenText(s);
  ASSERT_TRUE(At(1, 1));
  ASSERT_TRUE(StartsWith(2, "│        LD   /X   ; *****")) << e2e::ScreenText(s);
  Press(e2e::Key::Esc);
  ASSERT_TRUE(Row(14, "¿ Salvar el archivo. ? (s/n)")) << e2e::ScreenText(s);
  Type("n");
  ASSERT_TRUE(Row(13, "Programa no ensamblado.")) << e2e::ScreenText(s);
  EXPECT_EQ(File("RARO.TRK"), file);
}

}  // namespace
