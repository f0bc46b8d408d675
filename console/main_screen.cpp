// Drawing of the simulator's fixed screen, cell for cell.
#include "console/main_screen.h"

#include <cstdint>
#include <string>

#include "platform/model/console.h"
#include "platform/model/cp437.h"

namespace console {
namespace {

// Paints the screen in layers on a cleared light grey on black page: frame lines first, then
// junctions, menu words and bright texts. Later layers overwrite cells of earlier ones, so the
// order in DrawMainScreen is part of the result. Columns and rows count from 1. The frame
// characters are code page 437 bytes written as they are, while the texts are UTF-8 and are
// converted in WriteAt.
constexpr uint8_t kDoubleH = 0xCD, kSingleH = 0xC4, kDoubleV = 0xBA, kSingleV = 0xB3;

// Both ends are inclusive: {1, 2, 79} covers 79 - 2 + 1 = 78 cells of row 1.
struct HLine { int row, first, last; uint8_t ch; };
struct VLine { int column, first, last; uint8_t ch; };
struct Cell { int column, row; uint8_t ch; };
struct Text { int column, row; const char* utf8; };

constexpr HLine kHorizontalLines[] = {
    {1, 2, 79, kDoubleH}, {4, 2, 61, kDoubleH}, {5, 63, 79, kDoubleH}, {6, 2, 61, kSingleH},
    {7, 63, 79, kSingleH}, {22, 2, 79, kDoubleH}, {24, 2, 79, kDoubleH},
};
constexpr VLine kVerticalLines[] = {
    {1, 2, 23, kDoubleV}, {80, 2, 23, kDoubleV}, {62, 2, 21, kDoubleV}, {7, 5, 21, kSingleV},
    {12, 5, 21, kSingleV}, {21, 5, 21, kSingleV}, {68, 6, 21, kSingleV},
};
// Each entry replaces what the lines left in its cell. At column 7, row 6 the horizontal line
// comes first, the vertical one overwrites it, and 0xC5 then joins the two.
constexpr Cell kJunctions[] = {
    {1, 1, 0xC9},  {62, 1, 0xCB}, {80, 1, 0xBB},  {1, 4, 0xCC},  {7, 4, 0xD1},  {12, 4, 0xD1},
    {21, 4, 0xD1}, {62, 4, 0xB9}, {62, 5, 0xCC},  {68, 5, 0xD1}, {80, 5, 0xB9}, {1, 6, 0xC7},
    {7, 6, 0xC5},  {12, 6, 0xC5}, {21, 6, 0xC5},  {62, 6, 0xB6}, {62, 7, 0xC7}, {68, 7, 0xC5},
    {80, 7, 0xB6}, {1, 22, 0xCC}, {7, 22, 0xCF},  {12, 22, 0xCF}, {21, 22, 0xCF}, {62, 22, 0xCA},
    {68, 22, 0xCF}, {80, 22, 0xB9}, {1, 24, 0xC8}, {80, 24, 0xBC},
};
constexpr Text kMenuWords[] = {
    {9, 3, "Ejecutar  Paso a Paso  "},
    {32, 3, "Ir Hasta  Ruta de Datos"},
    {64, 3, "Comienzo"},
    {64, 4, "Contenido"},
    {3, 23, "Registros"},
    {2, 25, "Editar/Ensamblar  Otro programa  Salir"},
};
// A command letter must match the letter of the menu word it covers: "Ejecutar" starts at column
// 9, so its "j" belongs at column 10.
constexpr Text kBrightTexts[] = {
    {25, 2, "EJECUCION"}, {68, 2, "MEMORIA"},     {3, 5, "Dir."},       {8, 5, "Con."},
    {13, 5, "Instruc."},  {34, 5, "Texto Fuente"}, {64, 6, "Dir."},      {70, 6, "Contenido"},
    {17, 23, "CP :"},     {34, 23, "A :"},         {54, 25, "Programa :"},
    // The command letters, over their menu words.
    {10, 3, "j"}, {20, 3, "a"}, {32, 3, "I"}, {42, 3, "R"}, {66, 3, "m"},
    {64, 4, "C"}, {5, 23, "g"}, {2, 25, "E"}, {20, 25, "O"}, {35, 25, "S"},
};

void WriteAt(int column, int row, const char* utf8) {
  platform::GotoXY(column, row);
  platform::Write(platform::Cp437(utf8));
}

}  // namespace

void DrawMainScreen() {
  platform::TextColor(platform::kLightGrey);
  platform::TextBackground(platform::kBlack);
  platform::ClearScreen();
  for (const HLine& l : kHorizontalLines) {
    platform::GotoXY(l.first, l.row);
    // The length is cast to an unsigned type, so a table entry needs last >= first - 1.
    platform::Write(std::string(static_cast<size_t>(l.last - l.first + 1), static_cast<char>(l.ch)));
  }
  for (const VLine& l : kVerticalLines) {
    for (int r = l.first; r <= l.last; ++r) {
      platform::GotoXY(l.column, r);
      platform::WriteChar(l.ch);
    }
  }
  for (const Cell& j : kJunctions) {
    platform::GotoXY(j.column, j.row);
    platform::WriteChar(j.ch);
  }
  for (const Text& t : kMenuWords) WriteAt(t.column, t.row, t.utf8);
  platform::HighVideo();
  for (const Text& t : kBrightTexts) WriteAt(t.column, t.row, t.utf8);
  // Ends the bright writing, so text drawn later does not inherit it.
  platform::NormalVideo();
}

}  // namespace console
