// The simulator's fixed screen, cell for cell.
#include <gtest/gtest.h>

#include "console/main_screen.h"
#include "platform/model/console.h"
#include "platform/model/cp437.h"
#include "tests/doubles/headless.h"

namespace {

// Draws the fixed screen once per test on a headless console and reads it back by column and row,
// both counted from 1. SetUp resets the console state first, so nothing a previous test left
// behind is read. The tests then compare glyphs, texts and colour attributes without pressing a
// key.
class MainScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetConsole();
    platform::UseHeadless();
    console::DrawMainScreen();
  }
};

TEST_F(MainScreen, JunctionsOverTheLines) {
  struct Cell { int column, row; const char* glyph; };
  const Cell junctions[] = {
      {1, 1, "╔"},  {62, 1, "╦"},  {80, 1, "╗"},  {1, 4, "╠"},  {7, 4, "╤"},  {12, 4, "╤"},
      {21, 4, "╤"}, {62, 4, "╣"},  {62, 5, "╠"},  {68, 5, "╤"}, {80, 5, "╣"}, {1, 6, "╟"},
      {7, 6, "┼"},  {12, 6, "┼"},  {21, 6, "┼"},  {62, 6, "╢"}, {62, 7, "╟"}, {68, 7, "┼"},
      {80, 7, "╢"}, {1, 22, "╠"},  {7, 22, "╧"},  {12, 22, "╧"}, {21, 22, "╧"}, {62, 22, "╩"},
      {68, 22, "╧"}, {80, 22, "╣"}, {1, 24, "╚"}, {80, 24, "╝"},
      // plain lines between them
      {2, 1, "═"}, {61, 4, "═"}, {63, 5, "═"}, {30, 6, "─"}, {79, 7, "─"}, {40, 24, "═"},
      {1, 23, "║"}, {80, 2, "║"}, {62, 21, "║"}, {7, 21, "│"}, {68, 21, "│"}, {21, 5, "│"},
  };
  for (const Cell& c : junctions) EXPECT_EQ(platform::CellsText(c.column, c.row, 1), c.glyph) << c.column << "," << c.row;
  // The line between the panels ends in the ╩ of row 22, so the register row below is open at
  // column 62.
  EXPECT_EQ(platform::CellsText(62, 23, 1), " ");
  // The right panel's rule lies on row 7, one lower than the left panel's, so here the column line
  // still runs plain.
  EXPECT_EQ(platform::CellsText(68, 6, 1), "│");
}

TEST_F(MainScreen, TextsAtTheirPlaces) {
  struct Text { int column, row; const char* text; };
  const Text texts[] = {
      {9, 3, "Ejecutar  Paso a Paso  Ir Hasta  Ruta de Datos"},
      {64, 3, "Comienzo"}, {64, 4, "Contenido"}, {3, 23, "Registros"},
      {2, 25, "Editar/Ensamblar  Otro programa  Salir"},
      {25, 2, "EJECUCION"}, {68, 2, "MEMORIA"}, {3, 5, "Dir."}, {8, 5, "Con."}, {13, 5, "Instruc."},
      {34, 5, "Texto Fuente"}, {64, 6, "Dir."}, {70, 6, "Contenido"}, {17, 23, "CP :"},
      {34, 23, "A :"}, {54, 25, "Programa :"},
  };
  for (const Text& t : texts) {
    // Cells are counted in CP437 bytes, one per cell; a UTF-8 string can have more bytes than
    // cells.
    const int n = static_cast<int>(platform::Cp437(t.text).size());
    EXPECT_EQ(platform::CellsText(t.column, t.row, n), t.text);
  }
  // "Programa :" ends at column 63, and the name field after it stays blank up to column 80.
  EXPECT_EQ(platform::CellsText(65, 25, 16), std::string(16, ' '));
  EXPECT_EQ(platform::CellsText(2, 7, 5), "     ");
}

TEST_F(MainScreen, OnlyTheListedLettersAreBright) {
  const std::string menu = platform::RowText(3);
  for (int c = 9; c <= 54; ++c) {
    const bool bright = c == 10 || c == 20 || c == 32 || c == 42;
    EXPECT_EQ(platform::AttrAt(c, 3), bright ? 0x0F : 0x07) << "column " << c;
  }
  EXPECT_EQ(platform::AttrAt(66, 3), 0x0F);
  EXPECT_EQ(platform::AttrAt(65, 3), 0x07);
  EXPECT_EQ(platform::AttrAt(64, 4), 0x0F);
  EXPECT_EQ(platform::AttrAt(5, 23), 0x0F);
  EXPECT_EQ(platform::AttrAt(4, 23), 0x07);
  for (int c : {2, 20, 35}) EXPECT_EQ(platform::AttrAt(c, 25), 0x0F);
  EXPECT_EQ(platform::AttrAt(3, 25), 0x07);
  EXPECT_EQ(platform::AttrAt(25, 2), 0x0F);  // EJECUCION
  EXPECT_EQ(platform::AttrAt(1, 1), 0x07);   // the frame
  // Drawing bright letters must leave the current attribute at light grey, or later writes would
  // come out bright.
  EXPECT_EQ(platform::Console().attribute, 0x07);
}

}  // namespace
