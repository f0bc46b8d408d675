// The real terminal backend (ncursesw): shows the console page and decodes the keys.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/model/console.h"

namespace platform {

// Takes over the terminal and makes it the console backend; false when standard input or
// output is not a terminal. Restoring is registered as a shutdown hook and in the
// signal handlers, so every way out puts the terminal back.
bool StartTerminal();
// The same on a terminal open on `fd` (input and output), for tests that hold a
// pseudo-terminal of their own.
bool StartTerminalOn(int fd);
void StopTerminal();
// Why the last start failed.
enum class StartFailure {
  None,
  NotATerminal,        // input or output is not a terminal, or curses could not take it
  NoCursorAddressing,  // TERM names a terminal that cannot place the cursor (TERM=dumb)
};
StartFailure LastStartFailure();
// Whether TERM names a terminal that cannot place the cursor; asked before anything is
// sent to the terminal (the graphics probe included).
bool TerminalTypeLacksCursorAddressing();
bool TerminalActive();

// For pictures shown inside the terminal: writes bytes straight to it (after the page
// has been brought up to date), and tells the pixel size of its text area (0 when unknown).
void TerminalWriteRaw(std::string_view bytes);
void TerminalPixelSize(int& width, int& height);
void TerminalCellSize(int& columns, int& rows);  // 0 when unknown

// Around a picture drawn with TerminalWriteRaw: TerminalSuspend brings the page up to date,
// hides the cursor and stops showing the page, so key reads (which go on working) do not
// draw over the picture. TerminalResume clears the terminal and shows the whole page again
// (as does RepaintScreen). A resize while suspended goes to the resize hook, which shows the
// picture again; the page is measured afresh at resume.
//   TerminalSuspend(); TerminalWriteRaw(picture); ... ReadKey() ...; TerminalResume();
void TerminalSuspend();
void TerminalResume();
// The function called (from a key read) on a resize while suspended; nullptr for none.
void SetTerminalResizeHook(void (*hook)());

// The notice shown while the terminal is smaller than the page, as UTF-8.
std::string TooSmallNotice(int columns, int rows);

// How a cell looks on a terminal with `colours` colours (curses' COLORS; 0 for none):
// its glyph and its curses colours and attributes.
struct CellLook {
  char32_t glyph = U' ';
  uint8_t foreground = 7;  // curses colour numbers
  uint8_t background = 0;
  bool bold = false;     // high intensity where the terminal has only 8 colours
  bool reverse = false;  // a coloured background where it has none
};
CellLook LookOfCell(uint8_t character, uint8_t attribute, int colours);

// The cells of one row that differ between what the terminal shows and the page:
// from the first to the last changed column (1-based), nothing when the row is the same.
struct RowSpan {
  int row = 0;
  int firstColumn = 0;
  int count = 0;
};
using Page = std::array<uint8_t, kPageBytes>;
std::vector<RowSpan> ChangedSpans(const Page& shown, const Page& page);

}  // namespace platform
