// The editor's screen and commands on the headless console: frame and legend, the position
// display, saving, the save question, assembling with its error pages, failures that keep
// the text, and the rescue file on hang-up or termination.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "tests/doubles/fault_plan.h"
#include "platform/system/rescue.h"
#include "tests/editor/editor_fixture.h"

namespace {

using namespace editor_test;

// A screen row of 80 cells with the UTF-8 texts at their columns, as UTF-8.
std::string Place(std::vector<std::pair<int, std::string>> parts) {
  std::string row(80, ' ');
  for (auto& [column, utf8] : parts) {
    const std::string cells = platform::Cp437(utf8);
    row.replace(static_cast<size_t>(column - 1), cells.size(), cells);
  }
  return platform::Utf8FromCp437(row);
}

std::string LegendRow(const std::string& file, const std::string& line, const std::string& column) {
  return Place({{1, "F1"}, {3, "-IMPRIME"}, {13, "F2"}, {15, "-SALVA"}, {23, "F3"}, {25, "-ENSAMBLA"},
                {36, "ESC"}, {39, "-SALIR"}, {47, file}, {61, "Lin. "}, {66, line}, {71, "Col. "},
                {76, column}});
}

std::string Rule(const char* left, const char* right) {
  std::string s = left;
  for (int i = 0; i < 77; ++i) s += "─";
  return s + right + " ";
}

// A program whose every line but END is an unknown operation: one error a line.
std::vector<std::string> WithErrors(int count) {
  std::vector<std::string> lines(static_cast<size_t>(count), "        SUB  /X");
  lines.push_back("X       DATA 1");
  lines.push_back("        END");
  return lines;
}

const std::vector<std::string> kGoodProgram = {"; suma", "        LD   /X", "        ADD  /X",
                                               "        HALT", "X       DATA 21", "        END"};

class EditorScreen : public EditorFixture {};

// The lines of the failure box (its corner at column 15, row 12), without the blanks
// around them; empty when no box stands there.
std::vector<std::string> FailureBox(const Picture& p) {
  std::vector<std::string> lines;
  if (p.rows[12][14] != '\xDA') return lines;
  for (int row = 13; p.rows[static_cast<size_t>(row)][14] == '\xB3'; ++row) {
    std::string line = p.rows[static_cast<size_t>(row)].substr(15);
    line.resize(line.find('\xB3'));
    const size_t first = line.find_first_not_of(' '), last = line.find_last_not_of(' ');
    lines.push_back(platform::Utf8FromCp437(first == std::string::npos ? "" : line.substr(first, last - first + 1)));
  }
  return lines;
}

std::vector<std::string> NotSavedBox(const std::string& cause) {
  return {cause, "No se ha salvado el archivo. El texto sigue en el editor.",
          "O: otro nombre.  C: copia en la carpeta de estado.", "Pulse una tecla para continuar."};
}

TEST_F(EditorScreen, NewProgramGetsAnEmptyFileAndTheFullScreen) {
  const struct {
    const char* typed;
    const char* file;
  } cases[] = {{"P", "P.TRK"}, {"ABCDEFGHIJKL", "ABCDEFGH.TRK"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Pictures().clear();
    gProgram.ProgramName = c.typed;
    gProgram.flags.SourceExists = false;
    platform::HeadlessKeys(kEsc + "n");
    editor::RunEditor(gProgram);
    ASSERT_TRUE(Exists(c.file));
    EXPECT_EQ(File(c.file), "") << "created empty and left so without saving";

    ASSERT_GE(Pictures().size(), 1u);
    const Picture& p = Pictures()[0];
    EXPECT_EQ(p.Row(1), Rule("┌", "┐"));
    for (int row = 2; row <= 23; ++row) EXPECT_EQ(p.Row(row), "│" + std::string(77, ' ') + "│ ") << row;
    EXPECT_EQ(p.Row(24), Rule("└", "┘"));
    EXPECT_EQ(p.Row(25), LegendRow(c.file, "  1", "1"));
    for (int column : {1, 2, 13, 14, 23, 24, 36, 37, 38}) EXPECT_EQ(p.Attr(column, 25), 0x0F) << column;
    for (int column : {3, 10, 15, 25, 39, 47, 61, 66, 71, 76}) EXPECT_EQ(p.Attr(column, 25), 0x07) << column;
    EXPECT_EQ(p.cursorColumn, 2);
    EXPECT_EQ(p.cursorRow, 2);
    // Left with the question over the editor.
    EXPECT_EQ(platform::CellsText(25, 14, 34), "│  ¿ Salvar el archivo. ? (s/n)  │");
    EXPECT_EQ(platform::CellsText(25, 13, 1), "┌");
    EXPECT_EQ(platform::CellsText(58, 15, 1), "┘");
  }
}

TEST_F(EditorScreen, AFileThatCannotBeCreatedIsFatal) {
  gProgram.ProgramName = "nodir/P";
  gProgram.flags.SourceExists = false;
  EXPECT_EXIT(
      {
        platform::HeadlessKeys("x");
        editor::RunEditor(gProgram);
      },
      ::testing::ExitedWithCode(1), "");
}

TEST_F(EditorScreen, PositionDisplayShowsLineModulo10000AndTheCharacter) {
  const struct {
    size_t line;
    int column;
    std::string keys;
    const char* lineText;  // columns 66..69
    const char* columnText;  // 76..77
  } cases[] = {
      {1, 2, "", "  1 ", "1 "},
      {22, 12, "", " 22 ", "11"},
      {1234, 2, "", "1234", "1 "},
      {10000, 2, "", "  0 ", "1 "},
      {10007, 78, "", "  7 ", "77"},
      {70000, 2, "", "  0 ", "1 "},
      {1000, 78, F(platform::scan::kUp) + F(platform::scan::kHome), "999 ", "1 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Pictures().clear();
    editor::Editor e;
    e.Text.Lines.assign(c.line + 5, std::string(77, 'k'));
    e.State.CurrentLineNo = c.line;
    e.State.TopLine = c.line;
    e.State.CursorColumn = c.column;
    editor::DrawEditorFrame();
    editor::DrawKeyLegend(gProgram);
    editor::RenderWindow(e);
    platform::HeadlessKeys(c.keys + kEsc + "n");
    editor::EditorLoop(gProgram, e);
    const Picture& last = Pictures()[Pictures().size() - 2];  // at the Esc
    EXPECT_EQ(last.Cells(66, 25, 4), c.lineText);
    EXPECT_EQ(last.Cells(76, 25, 2), c.columnText);
    EXPECT_EQ(last.Cells(61, 25, 5), "Lin. ");
    EXPECT_EQ(last.Cells(71, 25, 5), "Col. ");
  }
}

TEST_F(EditorScreen, F2SavesEveryLineWithCrLfAndEscNoKeepsThatSave) {
  Put("P.TRK", "        DATA 1\r\n");
  Put("P.OBJ", std::string(1024, 'o'));
  Put("P.LNK", "lnk");
  platform::HeadlessKeys(F(platform::scan::kEnd) + "\r" + "\t" + "LD\r\r" + kF2 + "perdido" + kEsc + "n");
  editor::RunEditor(gProgram);
  EXPECT_EQ(File("P.TRK"), "        DATA 1\r\n        LD\r\n\r\n\r\n");
  EXPECT_EQ(File("P.OBJ"), std::string(1024, 'o')) << "saving leaves the assembled files";
  EXPECT_EQ(File("P.LNK"), "lnk");
  EXPECT_EQ(File("P.SAV"), "        DATA 1\r\n        LD\r\n\r\nperdido\r\n") << "the no kept what was typed after F2";
  EXPECT_TRUE(OtherFiles(dir.path, {"P.TRK", "P.OBJ", "P.LNK", "P.SAV"}).empty());
}

TEST_F(EditorScreen, SaveQuestionTakesOnlyItsAnswers) {
  const struct {
    const char* name;
    std::string answer;
    bool saved;
  } cases[] = {
      {"s", "s", true},
      {"S", "S", true},
      {"n", "n", false},
      {"N", "N", false},
      {"other keys are ignored", "x\r" + kEsc + "1s", true},
      {"Del reads as S", F(platform::scan::kDel), true},
      {"Right arrow (M) and Down (P) are ignored", F(platform::scan::kRight) + F(platform::scan::kDown) + "n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Put("P.TRK", "viejo\r\n");
    platform::HeadlessKeys("nuevo " + kEsc + c.answer);
    editor::RunEditor(gProgram);
    EXPECT_EQ(platform::HeadlessKeysLeft(), 0u);
    EXPECT_EQ(File("P.TRK"), c.saved ? "nuevo viejo\r\n" : "viejo\r\n");
  }
}

TEST_F(EditorScreen, AFailedSaveShowsItsBoxAndEditingGoesOn) {
  const struct {
    platform::FaultKind kind;
    int error;
    const char* message;
  } kinds[] = {
      {platform::FaultKind::Errno, EIO, "*** ERROR *** en acceso a periférico."},
      {platform::FaultKind::Errno, ENOSPC, "*** ERROR *** : Disco lleno."},
      {platform::FaultKind::Errno, EACCES, "*** ERROR *** : Acceso a fichero denegado."},
      {platform::FaultKind::Errno, EMFILE, "*** ERROR *** : Demasiados ficheros abiertos."},
      {platform::FaultKind::ShortWrite, 0, nullptr},
  };
  const std::vector<std::string> old = {"viejo 1", "viejo 2"};
  const std::vector<std::string> typed = {"uno", "dos", "tres"};
  for (const auto& k : kinds) {
    for (uint64_t failAt = 1;; ++failAt) {
      SCOPED_TRACE("fault at " + std::to_string(failAt) + " errno " + std::to_string(k.error));
      Put("P.TRK", CrLf(old));
      Pictures().clear();
      editor::Editor e;
      e.Text.Lines = typed;
      e.Text.Modified = true;
      editor::DrawEditorFrame();
      editor::DrawKeyLegend(gProgram);
      editor::RenderWindow(e);
      platform::SetFaultPlan({failAt, k.kind, k.error, false});
      // F2, a key for the box if there is one (the Home key does nothing otherwise), typing.
      platform::HeadlessKeys(kF2 + F(platform::scan::kHome) + "Z");
      platform::HeadlessKeys(kEsc + "n");
      editor::EditorLoop(gProgram, e);
      const bool failed = platform::FaultTriggered();
      platform::ClearFaults();
      EXPECT_TRUE(OtherFiles(dir.path, {"P.TRK"}).empty()) << "no temporary file is left";
      EXPECT_EQ(e.Text.Lines[0], "Zuno") << "typing goes on after the box";
      EXPECT_EQ(std::vector<std::string>(e.Text.Lines.begin() + 1, e.Text.Lines.end()),
                std::vector<std::string>(typed.begin() + 1, typed.end()));
      if (!failed) {
        EXPECT_EQ(File("P.TRK"), CrLf(typed));
        EXPECT_EQ(CountShowing(13, "*** ERROR"), 0);
        EXPECT_EQ(failAt, 8u) << "create, three lines, flush, close and rename all count";
        break;
      }
      EXPECT_EQ(File("P.TRK"), CrLf(old)) << "the old text stays whole";
      EXPECT_EQ(CountShowing(13, "*** ERROR ***"), 2) << "one box, shown for both bytes of the key";
      EXPECT_EQ(CountShowing(13, "FATAL"), 0) << "the editing goes on: nothing is fatal";
      const Picture& box = Pictures()[2];
      const std::vector<std::string> lines = FailureBox(box);
      ASSERT_EQ(lines.size(), 4u);
      if (k.message) {
        EXPECT_EQ(lines, NotSavedBox(k.message));
      }
      EXPECT_EQ(lines[1], NotSavedBox("")[1]);
      EXPECT_EQ(box.Attr(16, 13), 0x71);
      // The box is gone once the key has been taken.
      EXPECT_EQ(Pictures()[4].Row(13), "│" + std::string(77, ' ') + "│ ");
      EXPECT_TRUE(e.Text.Modified) << "the text still counts as unsaved";
      ASSERT_LT(failAt, 20u);
    }
  }
}

TEST_F(EditorScreen, AFailedSaveAfterEscReturnsToTheEditor) {
  Put("P.TRK", "viejo\r\n");
  ASSERT_EQ(chmod("P.TRK", 0444), 0);
  if (access("P.TRK", W_OK) == 0) {
    // Running as root, a read-only file is still writable: fail the save's first step by
    // plan instead (loading the one-line file takes three operations).
    platform::SetFaultPlan({4, platform::FaultKind::Errno, EACCES, false});
  }
  // Esc, yes, the box, then the editor again: type, Esc, no.
  platform::HeadlessKeys("a" + kEsc + "s" + "k" + "b" + kEsc + "n");
  editor::RunEditor(gProgram);
  EXPECT_EQ(File("P.TRK"), "viejo\r\n");
  ASSERT_EQ(Pictures().size(), 7u);
  EXPECT_EQ(FailureBox(Pictures()[3]), NotSavedBox("*** ERROR *** : Acceso a fichero denegado."));
  // Back in the editor: no question box, the text with the typing, the cursor where it was.
  const Picture& back = Pictures()[4];
  EXPECT_EQ(back.Row(14), "│" + std::string(77, ' ') + "│ ");
  EXPECT_EQ(back.Row(13), "│" + std::string(77, ' ') + "│ ");
  EXPECT_EQ(back.Cells(2, 2, 7), "aviejo ");
  EXPECT_EQ(back.Row(25), LegendRow("P.TRK", "  1", "2"));
  EXPECT_EQ(back.cursorColumn, 3);
  EXPECT_EQ(Pictures()[5].Cells(2, 2, 8), "abviejo ");
  chmod("P.TRK", 0644);
}

TEST_F(EditorScreen, AssemblingWithoutErrorsShowsTheBoxAndReloads) {
  Put("P.TRK", CrLf(kGoodProgram));
  // Move away from line 1, assemble, try other keys on the box, Esc, then leave.
  platform::HeadlessKeys(F(platform::scan::kEnd) + "Z" + F(platform::scan::kDown) + kF3 + "x\r" +
                         F(platform::scan::kDel) + kEsc + kEsc + "n");
  editor::RunEditor(gProgram);
  EXPECT_EQ(File("P.TRK"), "; sumaZ\r\n" + CrLf(kGoodProgram).substr(8));
  ASSERT_TRUE(Exists("P.OBJ"));
  EXPECT_EQ(File("P.OBJ").size(), 1024u);
  EXPECT_EQ(File("P.LNK").size(), 5u * kGoodProgram.size());

  // While the assembler worked, the box showed over the editor.
  int working = 0;
  for (const Picture& p : Pictures()) {
    if (p.fromKeyTest && p.Cells(25, 11, 33) == "│     E N S A M B L A N D O     │") {
      ++working;
      EXPECT_EQ(p.Cells(25, 10, 1), "┌");
      EXPECT_EQ(p.Cells(57, 12, 1), "┘");
      EXPECT_EQ(p.Attr(26, 11), 0x71);
      EXPECT_EQ(p.Cells(2, 2, 8), "; sumaZ ");
    }
  }
  EXPECT_EQ(working, 1);
  // The result box until Esc: the keys x, Enter and Del did nothing.
  const std::string ok = "│ Ensamblado correcto. <ESC> para volver a editar. │";
  EXPECT_EQ(CountShowing(11, ok), 5);
  for (const Picture& p : Pictures()) {
    if (!p.fromKeyTest && p.Row(11).find(ok) != std::string::npos) {
      EXPECT_EQ(p.Cells(15, 11, 52), ok);
      EXPECT_EQ(p.Cells(15, 10, 1), "┌");
      EXPECT_EQ(p.Cells(66, 12, 1), "┘");
    }
  }
  // Then the text again from line 1, column 2.
  ASSERT_EQ(Pictures().size(), 15u);
  const Picture& after = Pictures()[13];
  EXPECT_EQ(after.Cells(2, 2, 8), "; sumaZ ");
  EXPECT_EQ(after.Row(11), "│" + std::string(77, ' ') + "│ ");
  EXPECT_EQ(after.cursorColumn, 2);
  EXPECT_EQ(after.cursorRow, 2);
  EXPECT_EQ(after.Cells(66, 25, 4), "  1 ");
  EXPECT_EQ(after.Cells(76, 25, 2), "1 ");
}

// Undo reaches back past saves and assemblies, to the text as the editor opened it; the
// file changes only when saved.
TEST_F(EditorScreen, UndoReachesBackPastAssemblyAndSave) {
  Put("P.TRK", CrLf(kGoodProgram));
  const std::string undo = "\x1a", redo = "\x19";
  platform::HeadlessKeys(F(platform::scan::kEnd) + "Z" + kF3 + kEsc + F(platform::scan::kDown) + undo);
  platform::HeadlessKeys(kF2 + redo + undo + undo + kEsc + "n");
  editor::RunEditor(gProgram);
  EXPECT_EQ(File("P.TRK"), CrLf(kGoodProgram)) << "the save after the undo";
  const std::vector<Picture> reads = KeyReads();
  // The read after the first undo: the line as loaded, the cursor where Z was typed.
  const Picture& undone = reads[reads.size() - 6];
  EXPECT_EQ(undone.Cells(2, 2, 8), "; suma  ");
  EXPECT_EQ(undone.cursorColumn, 8);
  EXPECT_EQ(undone.cursorRow, 2);
  EXPECT_EQ(reads[reads.size() - 4].Cells(2, 2, 8), "; sumaZ ") << "redo";
  EXPECT_EQ(reads[reads.size() - 3].Cells(2, 2, 8), "; suma  ") << "undo again";
}

// A file the editor cannot show as it is: one box before the first key says what it keeps;
// the key that closes it types nothing, and the file stays as it was unless saved.
TEST_F(EditorScreen, OpeningAFileItCannotShowWholeSaysWhatItKeeps) {
  std::string file = std::string(80, 'a') + "\r\n" + std::string(90, 'b') + "\r\nNUL";
  file += '\0';
  file += "!\r\nfin\r\n\x1A" "oculta 1\r\noculta 2\r\n";
  std::vector<std::string> box = {
      " El editor no puede mostrar P.TRK tal como es: ",
      " 2 líneas de más de 77 caracteres: quedan sus 77 primeros. ",
      " Un Ctrl-Z termina el texto tras la línea 4: ",
      "   no se cargan las 2 líneas que le siguen. ",
      " 1 línea con caracteres de control: quedan, vistos como símbolos. ",
      " El archivo no cambia mientras no lo salve. ",
      " Pulse una tecla para continuar. ",
  };
  size_t width = 0;
  for (const std::string& line : box) width = std::max(width, platform::Cp437(line).size());
  for (std::string& line : box) line.append(width - platform::Cp437(line).size(), ' ');
  Put("P.TRK", file);
  platform::HeadlessKeys("k" + kEsc + "n");
  editor::RunEditor(gProgram);
  const std::vector<Picture> reads = KeyReads();
  ASSERT_EQ(reads.size(), 3u);
  const Picture& first = reads[0];
  const int top = 2 + (22 - static_cast<int>(box.size() + 2)) / 2;  // centred on rows 2..23
  for (size_t i = 0; i < box.size(); ++i) {
    EXPECT_NE(first.Row(top + 1 + static_cast<int>(i)).find("│" + box[i] + "│"), std::string::npos)
        << first.Row(top + 1 + static_cast<int>(i));
  }
  EXPECT_EQ(first.Cells(2, 2, 3), "aaa") << "over the text as loaded";
  // Then the text, the key typed nothing.
  EXPECT_EQ(reads[1].Cells(2, 2, 78), std::string(77, 'a') + "│");
  EXPECT_EQ(reads[1].rows[4].substr(1, 5), std::string("NUL\0!", 5)) << "kept as it is";
  EXPECT_EQ(reads[1].cursorColumn, 2);
  EXPECT_EQ(File("P.TRK"), file);

  // A clean file opens without a box.
  Pictures().clear();
  Put("P.TRK", CrLf(kGoodProgram));
  platform::HeadlessKeys(kEsc + "n");
  editor::RunEditor(gProgram);
  ASSERT_EQ(KeyReads().size(), 2u);
  EXPECT_EQ(KeyReads()[0].Cells(2, 2, 7), "; suma ");
}

TEST_F(EditorScreen, ErrorsComeInPagesOfTwenty) {
  const struct {
    int errors;
    std::vector<int> perPage;
  } cases[] = {{1, {1}}, {20, {20}}, {21, {20, 1}}, {40, {20, 20}}, {45, {20, 20, 5}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.errors);
    Pictures().clear();
    Put("P.TRK", CrLf(WithErrors(c.errors)));
    Put("P.OBJ", std::string(1024, '\0'));
    // A stray key on each page first: only Enter turns it.
    std::string keys = kF3;
    for (size_t i = 0; i < c.perPage.size(); ++i) keys += std::string("x") + kEsc + "\r";
    platform::HeadlessKeys(keys + kEsc + "n");
    editor::RunEditor(gProgram);
    EXPECT_FALSE(Exists("P.LNK")) << "errors in the first pass remove the link map";
    EXPECT_FALSE(Exists("P.OBJ")) << "and any older object image";
    const std::vector<Picture> reads = KeyReads();
    ASSERT_EQ(reads.size(), 4 + c.perPage.size() * 3);

    int shown = 0;
    for (size_t page = 0; page < c.perPage.size(); ++page) {
      SCOPED_TRACE("page " + std::to_string(page + 1));
      const Picture& p = reads[2 + page * 3];
      const std::string heading = "   E R R O R E S    D E T E C T A D O S   E N   :  P.TRK   ";
      EXPECT_EQ(p.Row(1), Place({{1, heading}}));
      EXPECT_EQ(p.Attr(1, 1), 0x71);
      EXPECT_EQ(p.Attr(static_cast<int>(heading.size()), 1), 0x71);
      EXPECT_EQ(p.Attr(static_cast<int>(heading.size()) + 1, 1), 0x07) << "only the written characters";
      EXPECT_EQ(p.Row(2), std::string(80, ' '));
      const int n = c.perPage[page];
      for (int i = 0; i < n; ++i) {
        ++shown;
        EXPECT_EQ(p.Row(3 + i),
                  Place({{1, "*** ERROR *** en linea nº " + std::to_string(shown) +
                                 " : Código de operación incorrecto. "}}))
            << i;
        EXPECT_EQ(p.Attr(1, 3 + i), 0x07);
      }
      EXPECT_EQ(p.Row(3 + n), std::string(80, ' '));
      EXPECT_EQ(p.Row(4 + n), std::string(80, ' '));
      const bool last = page + 1 == c.perPage.size();
      EXPECT_EQ(p.Row(5 + n), Place({{1, last ? "   Pulse <RC> para ir al Editor."
                                                 : "   Pulse <RC> para ver más errores."}}));
      EXPECT_EQ(reads[4 + page * 3].Row(1), p.Row(1)) << "still the same page after other keys";
    }
    EXPECT_EQ(shown, c.errors);
    // Back to the text from line 1.
    const Picture& back = reads[2 + c.perPage.size() * 3];
    EXPECT_EQ(back.Cells(2, 2, 15), "        SUB  /X");
    EXPECT_EQ(back.cursorColumn, 2);
    EXPECT_EQ(back.cursorRow, 2);
  }
}

TEST_F(EditorScreen, ErrorsOfTheSecondPassKeepTheLinkMap) {
  Put("P.TRK", CrLf({"        LD   /NADA", "        END"}));
  Put("P.OBJ", std::string(1024, '\0'));
  platform::HeadlessKeys(kF3 + "\r" + kEsc + "n");
  editor::RunEditor(gProgram);
  EXPECT_TRUE(Exists("P.LNK"));
  EXPECT_FALSE(Exists("P.OBJ"));
  const std::vector<Picture> reads = KeyReads();
  ASSERT_GE(reads.size(), 3u);
  EXPECT_EQ(reads[2].Row(3), Place({{1, "*** ERROR *** en linea nº 1 : Etiqueta no definida."}}));
  EXPECT_EQ(reads[2].Row(6), Place({{1, "   Pulse <RC> para ir al Editor."}}));
}

// Every file operation of F3: a failure of the save shows its box and nothing is assembled;
// a failure of the assembler or of the reload after it is fatal. Either way the source on
// disk is the old text or the new one, whole, and no temporary file is left.
TEST_F(EditorScreen, FaultsAnywhereInF3) {
  const struct {
    const char* name;
    std::vector<std::string> lines;
    std::string keys;  // after F3: what the save's box or the result needs, then leaving
  } cases[] = {
      {"without errors", kGoodProgram, kEsc + kEsc + kEsc + "n"},
      {"with errors", WithErrors(2), "\r" + kEsc + kEsc + "n"},
  };
  const platform::FaultPlan kinds[] = {
      {0, platform::FaultKind::Errno, EIO, false},
      {0, platform::FaultKind::ShortWrite, 0, false},
      {0, platform::FaultKind::Errno, ENOSPC, true},
  };
  const std::string old = CrLf({"; viejo"});
  auto prepare = [&] {
    Put("P.TRK", old);
    Put("P.OBJ", std::string(1024, '\0'));
    Put("P.LNK", std::string(5, '\0'));
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // How many operations the save takes, and the whole command.
    prepare();
    editor::Editor e;
    e.Text.Lines = c.lines;
    platform::ClearFaults();
    ASSERT_EQ(editor::SaveText(gProgram, e), platform::kIoOk);
    const uint64_t saveOps = platform::FileOperationCount();
    prepare();
    platform::ClearFaults();
    platform::HeadlessKeys(kF3 + c.keys);
    editor::EditorLoop(gProgram, e);
    const uint64_t allOps = platform::FileOperationCount();
    ASSERT_GT(allOps, saveOps + 5);

    for (platform::FaultPlan plan : kinds) {
      for (uint64_t failAt = 1; failAt <= allOps; ++failAt) {
        SCOPED_TRACE("fault at " + std::to_string(failAt) + " of " + std::to_string(allOps) +
                     (plan.kind == platform::FaultKind::ShortWrite ? " short write" : " errno ") +
                     std::to_string(plan.error));
        prepare();
        plan.failAt = failAt;
        const bool inSave = failAt <= saveOps;
        EXPECT_EXIT(
            {
              UseRecordingConsole();
              platform::AddShutdownHook(+[] {
                std::fprintf(stderr, "boxes=%d|", CountShowing(13, "*** ERROR"));
              });
              editor::Editor child;
              child.Text.Lines = c.lines;
              child.Text.Modified = true;
              // After a failed assembly the editor goes on: one more leaving for it.
              platform::HeadlessKeys(kF3 + c.keys + kEsc + "n");
              platform::SetFaultPlan(plan);
              editor::EditorLoop(gProgram, child);
              platform::EndProgram(0);
            },
            // A failure of the save, of the assembly after it or of the text's reading back:
            // one box, then editing goes on and the editor is left normally.
            ::testing::ExitedWithCode(0),
            "boxes=1\\|");
        EXPECT_EQ(File("P.TRK"), inSave ? old : CrLf(c.lines));
        EXPECT_TRUE(OtherFiles(dir.path, {"P.TRK", "P.OBJ", "P.LNK"}).empty());
        if (inSave) {
          EXPECT_EQ(File("P.OBJ"), std::string(1024, '\0')) << "nothing was assembled";
          EXPECT_EQ(File("P.LNK"), std::string(5, '\0'));
        }
      }
    }
  }
}

// A print that fails: the box says whether there is no printer or the job failed, then
// editing goes on with the text unchanged.
TEST_F(EditorScreen, AFailedPrintShowsItsBoxAndEditingGoesOn) {
  testing_support::ScratchDir bin;
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  const struct {
    const char* name;
    const char* lp;  // the spooler's script, nullptr for none
    const char* cause;
  } cases[] = {
      {"no spooler", nullptr, "*** ERROR *** : No hay impresora."},
      {"no default printer", "echo 'lp: Error - No default destination.' >&2; exit 1", "*** ERROR *** : No hay impresora."},
      {"a refused job", "cat > /dev/null; exit 1", "*** ERROR *** : La impresora no ha aceptado el texto."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(bin.path / "lp");
    if (c.lp) {
      Put((bin.path / "lp").string(), std::string("#!/bin/sh\n") + c.lp + "\n");
      chmod((bin.path / "lp").c_str(), 0755);
    }
    Pictures().clear();
    setenv("PATH", bin.path.c_str(), 1);
    Put("P.TRK", "LD /X\r\n");
    platform::HeadlessKeys(kF1 + "k" + "Z" + kF2 + kEsc + "n");
    editor::RunEditor(gProgram);
    setenv("PATH", path.c_str(), 1);
    ASSERT_EQ(Pictures().size(), 8u);
    EXPECT_EQ(FailureBox(Pictures()[2]),
              (std::vector<std::string>{c.cause, "No se ha impreso. El texto sigue en el editor.",
                                        "Pulse una tecla para continuar."}));
    EXPECT_EQ(Pictures()[3].Row(13), "│" + std::string(77, ' ') + "│ ");
    EXPECT_EQ(File("P.TRK"), "ZLD /X\r\n");
  }
}

// ---- the rescue file ----

// The state folder inside the test's scratch folder for the test's length.
struct ScopedStateHome {
  explicit ScopedStateHome(const std::string& path) {
    if (const char* old = std::getenv("XDG_STATE_HOME")) saved = old, had = true;
    setenv("XDG_STATE_HOME", path.c_str(), 1);
  }
  ~ScopedStateHome() {
    if (had) setenv("XDG_STATE_HOME", saved.c_str(), 1);
    else unsetenv("XDG_STATE_HOME");
  }
  std::string saved;
  bool had = false;
};

// Seconds since the epoch as the file's time, so that which file is newer is certain.
void SetModified(const std::string& name, time_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, name.c_str(), times, 0), 0) << name;
}

void RunEditorWith(const std::string& keys) {
  platform::HeadlessKeys(keys);
  editor::RunEditor(gProgram);
}

bool ShownAnywhere(const std::vector<Picture>& pictures, const std::string& text) {
  for (const Picture& p : pictures) {
    for (int r = 1; r <= platform::kRows; ++r) {
      if (p.Row(r).find(text) != std::string::npos) return true;
    }
  }
  return false;
}

void EndOnTermination(int) {
  platform::RunRescueHook();
  _exit(0);
}

// The keys of the script, then termination from outside while the editor waits for a key.
void RunUntilTerminated(const std::string& keys) {
  UseRecordingConsole();
  struct sigaction sa {};
  sa.sa_handler = EndOnTermination;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  static platform::ConsoleBackend headless;
  headless = platform::HeadlessBackend();
  platform::ConsoleBackend b = headless;
  b.readKey = +[]() -> uint8_t {
    if (platform::HeadlessKeysLeft() == 0) raise(SIGTERM);
    return headless.readKey();
  };
  platform::SetConsoleBackend(b);
  platform::HeadlessKeys(keys);
  editor::RunEditor(gProgram);
  _exit(3);  // the editor ended before the signal
}

TEST_F(EditorScreen, TerminationWithUnsavedChangesWritesTheRescueFile) {
  const struct {
    const char* name;
    std::string keys;
    std::string before;   // P.SAV before, "" for none
    const char* rescued;  // P.SAV after, nullptr for none
    const char* later;    // P.SA1 after, nullptr for none
    int exitCode;
  } cases[] = {
      {"typed text", "uno\rdos", "", "uno\r\ndosviejo\r\n", nullptr, 0},
      {"a deleted line", "\r" + F(platform::scan::kDel), "", "\r\n", nullptr, 0},
      {"an earlier rescue is kept, the new text takes the next name", "nuevo", "anterior", "anterior",
       "nuevoviejo\r\n", 0},
      {"no changes", F(platform::scan::kDown) + "\t", "", nullptr, nullptr, 0},
      {"changes saved with F2", "abc" + kF2, "", nullptr, nullptr, 0},
      {"changes given up on leaving", "abc" + kEsc + "n", "", "abcviejo\r\n", nullptr, 3},
      {"changes then the save question", "abc" + kEsc, "", "abcviejo\r\n", nullptr, 0},
  };
  ScopedStateHome state(dir / "state");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Put("P.TRK", "viejo\r\n");
    std::filesystem::remove(dir.path / "P.SAV");
    std::filesystem::remove(dir.path / "P.SA1");
    if (!c.before.empty()) {
      Put("P.SAV", c.before);
      SetModified("P.SAV", 1000);  // older than the source: not offered
    }
    EXPECT_EXIT(RunUntilTerminated(c.keys), ::testing::ExitedWithCode(c.exitCode), "");
    if (c.rescued) {
      ASSERT_TRUE(Exists("P.SAV"));
      EXPECT_EQ(File("P.SAV"), c.rescued);
    } else {
      EXPECT_FALSE(Exists("P.SAV"));
    }
    if (c.later) {
      EXPECT_EQ(File("P.SA1"), c.later);
    } else {
      EXPECT_FALSE(Exists("P.SA1"));
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path / "state"));
}

TEST_F(EditorScreen, RescueNeverWritesThroughALink) {
  ScopedStateHome state(dir / "state");
  Put("P.TRK", "viejo\r\n");
  ASSERT_EQ(symlink("elsewhere.txt", "P.SAV"), 0);
  EXPECT_EXIT(RunUntilTerminated("x"), ::testing::ExitedWithCode(0), "");
  EXPECT_FALSE(Exists("elsewhere.txt"));
  EXPECT_EQ(File("P.SA1"), "xviejo\r\n");
}

// The newest rescue newer than the source is offered; loaded, it is unsaved text and the
// source stays as it was until F2.
TEST_F(EditorScreen, OpeningAProgramWithRescuesOffersTheNewest) {
  const struct {
    const char* name;
    std::string keys;
    const char* screenLine;  // row 2 after the keys
    const char* sourceAfter;
  } cases[] = {
      {"declined", "n", "viejo", "viejo\r\n"},
      {"loaded, not saved", "s", "segundo", "viejo\r\n"},
      {"loaded and saved", "s" + kF2, "segundo", "segundo\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedStateHome state(dir / c.name);
    std::filesystem::remove(dir.path / "P.SA2");
    Put("P.TRK", "viejo\r\n");
    Put("P.SAV", "primero\r\n");
    Put("P.SA1", "segundo\r\n");
    SetModified("P.TRK", 1000);
    SetModified("P.SAV", 2000);
    SetModified("P.SA1", 3000);
    RunEditorWith(c.keys + kEsc + "n");
    const auto& pics = Pictures();
    EXPECT_TRUE(ShownAnywhere(pics, "P.SA1 (el más reciente de 2)."));
    EXPECT_NE(pics.back().Row(2).find(c.screenLine), std::string::npos) << pics.back().Row(2);
    EXPECT_EQ(File("P.TRK"), c.sourceAfter);
    EXPECT_EQ(File("P.SAV"), "primero\r\n");
    EXPECT_EQ(File("P.SA1"), "segundo\r\n");
  }
}

TEST_F(EditorScreen, ARescueOlderThanTheSourceIsNotOffered) {
  Put("P.TRK", "viejo\r\n");
  Put("P.SAV", "rescatado\r\n");
  SetModified("P.SAV", 1000);
  SetModified("P.TRK", 2000);
  RunEditorWith("s" + kEsc + "n");  // an "s" typed into the text, not an answer
  EXPECT_FALSE(ShownAnywhere(Pictures(), "rescatado"));
  EXPECT_EQ(Pictures().back().Row(2).rfind("│sviejo ", 0), 0u) << Pictures().back().Row(2);
  EXPECT_EQ(File("P.TRK"), "viejo\r\n");
}

TEST(Rescue, HeldSignalsWaitForTheRelease) {
  EXPECT_EXIT(
      {
        struct sigaction sa {};
        sa.sa_handler = +[](int) { _exit(7); };
        sigemptyset(&sa.sa_mask);
        sigaction(SIGHUP, &sa, nullptr);
        platform::HoldTerminationSignals();
        raise(SIGHUP);
        std::fprintf(stderr, "still here|");
        platform::ReleaseTerminationSignals();
        std::fprintf(stderr, "not reached|");
        _exit(0);
      },
      ::testing::ExitedWithCode(7), "^still here\\|$");
}

TEST(Rescue, WritesTheWholeTextWithCrLfAndNeverOverwrites) {
  testing_support::ScratchDir dir;
  ScopedStateHome state(dir / "state");
  std::vector<std::string> many;
  std::string want;
  for (int i = 0; i < 20000; ++i) {  // more than the write buffer holds
    many.push_back("linea " + std::to_string(i));
    want += many.back() + "\r\n";
  }
  platform::PrepareRescue(dir / "P");
  EXPECT_TRUE(platform::WriteRescue(many));
  EXPECT_EQ(testing_support::ReadBytes(dir / "P.SAV"), want);
  EXPECT_TRUE(platform::WriteRescue({"otro"}));
  EXPECT_EQ(testing_support::ReadBytes(dir / "P.SAV"), want);
  EXPECT_EQ(testing_support::ReadBytes(dir / "P.SA1"), "otro\r\n");
}

}  // namespace
