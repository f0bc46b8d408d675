// The text console and keyboard that the program draws on and reads: an 80 x 25 page of
// code page 437 cells with a current attribute and cursor, shown by a backend.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr int kCells = kColumns * kRows;
// The page as the PC held it: 2000 cells of (character, attribute), then 96 further bytes.
constexpr int kPageBytes = 4096;

// Attribute byte: low nibble foreground 0-15, bits 4-6 background 0-7, bit 7 unused.
constexpr uint8_t kIntensity = 0x08;
constexpr uint8_t kLightGreyOnBlack = 0x07;

enum Colour : uint8_t {
  kBlack = 0, kBlue, kGreen, kCyan, kRed, kMagenta, kBrown, kLightGrey,
  kDarkGrey, kLightBlue, kLightGreen, kLightCyan, kLightRed, kLightMagenta, kYellow, kWhite,
};

struct ConsoleState {
  std::array<uint8_t, kPageBytes> page{};
  uint8_t attribute = kLightGreyOnBlack;
  uint8_t normalAttribute = kLightGreyOnBlack;  // the attribute the console had at start
  int cursorColumn = 1;                          // 1-based
  int cursorRow = 1;
};

// The one console of the program.
ConsoleState& Console();
// Blank page in light grey on black, cursor at 1,1, no paste queued; the backend is kept.
void ResetConsole();

void ClearScreen();  // every cell a blank in the current attribute; cursor to 1,1
void GotoXY(int column, int row);
// Writes code page 437 bytes at the cursor in the current attribute. Past column 80 the text
// goes on at the next row; below row 25 the page scrolls up.
void Write(std::string_view cp437);
void WriteChar(uint8_t cp437);
// Moves the cursor to column 1 of the next row, scrolling at the bottom.
void LineEnd();
void TextColor(uint8_t colour);
void TextBackground(uint8_t colour);
void HighVideo();
void NormalVideo();

// The 4096-byte block of the screen, for snapshots.
void ReadPage(std::array<uint8_t, kPageBytes>& out);
void WritePage(const std::array<uint8_t, kPageBytes>& in);

// Reading the page back, for tests and for backends.
uint8_t CharAt(int column, int row);
uint8_t AttrAt(int column, int row);
std::string RowBytes(int row);  // the 80 characters of a row as code page 437
std::string RowText(int row);   // the same row as UTF-8
// `count` cells from (column, row) as UTF-8.
std::string CellsText(int column, int row, int count);

// Keyboard. A key is one byte: a character, or 0 followed by a PC scan code for an extended key.
// Both calls first show the page, since the program is about to wait.
uint8_t ReadKey();
bool KeyPressed();     // a key is waiting; it is not taken
void WaitForKey();     // blocks until a key is waiting; it is not taken

// Scan codes of the extended keys.
namespace scan {
constexpr uint8_t kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kF5 = 63, kF6 = 64, kF7 = 65, kF8 = 66,
                  kF9 = 67, kF10 = 68, kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77,
                  kEnd = 79, kDown = 80, kPgDn = 81, kIns = 82, kDel = 83;
constexpr uint8_t kShiftF4 = 87;
}
constexpr uint8_t kKeyEnter = 13, kKeyEsc = 27, kKeyBackspace = 8, kKeyTab = 9;

// Pasted text. A paste reaches the program whole, as one extended key, 0 followed by
// scan::kPaste, whose text the reader of that key takes with TakePaste. The code is no
// letter, digit or accepted character of any screen, so a screen that does not take pastes
// ignores the key like any other extended key it has no use for, and the text goes with
// the next paste.
//
// How a backend delivers one: collect the whole paste (a terminal in bracketed paste
// mode sends ESC [ 200 ~, the text, ESC [ 201 ~; a browser gives it in one event), hand
// the text to QueuePaste, and then deliver the two bytes 0, scan::kPaste among its keys,
// in the order the paste came with the keys around it. Several pastes may be queued; each
// announcement read takes the next one.
namespace scan {
constexpr uint8_t kPaste = 0xF0;
}
// What one paste may hold; a longer one is cut there and says so.
constexpr size_t kPasteLimit = size_t{1} << 20;
struct Paste {
  std::string utf8;  // as the user pasted it: UTF-8, lines ended by CR, LF or CR LF
  bool cut = false;  // the paste was longer than kPasteLimit and ends there
};
// For backends: queues the text of a paste whose announcement follows among the keys. A
// text longer than kPasteLimit is cut to it here.
void QueuePaste(std::string utf8, bool cut = false);
// The paste announced by the last 0, scan::kPaste that ReadKey gave; empties it. An empty
// paste when there is none.
Paste TakePaste();

// What shows the page and delivers keys. The default backend is headless with an empty script.
struct ConsoleBackend {
  void (*present)(const ConsoleState&) = nullptr;  // show the page (only what changed)
  void (*repaint)(const ConsoleState&) = nullptr;  // show the whole page again
  uint8_t (*readKey)() = nullptr;                  // blocking
  bool (*keyPressed)() = nullptr;
  void (*waitForKey)() = nullptr;
  // The screen shows colours and the user has not asked for none (NO_COLOR): the editor may
  // colour the fields of its text.
  bool colours = false;
};
void SetConsoleBackend(const ConsoleBackend& backend);
// The current backend's `colours`.
bool TextInColours();
// Shows the whole page again, after something else (a picture) covered the terminal.
void RepaintScreen();

}  // namespace platform
