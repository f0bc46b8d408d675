// The console page model: writing, colours, cursor and the hand-over to the backend.
#include "platform/model/console.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>

#include "platform/model/cp437.h"
#include "platform/system/process.h"

namespace platform {
namespace {

ConsoleState gConsole;

// Until the terminal (or a test's console) takes over, the page is shown nowhere and no key
// can come: a key asked for then ends the program rather than wait for ever.
[[noreturn]] void NoKeyboard() {
  std::fputs("tarkino: no keyboard yet\n", stderr);
  EndProgram(1);
}
ConsoleBackend NoTerminal() {
  ConsoleBackend b;
  b.readKey = []() -> uint8_t { NoKeyboard(); };
  b.keyPressed = []() -> bool { NoKeyboard(); };
  b.waitForKey = [] { NoKeyboard(); };
  return b;
}
ConsoleBackend gBackend = NoTerminal();

// Pastes queued by the backend, and the one whose announcement was read last. ReadKey
// follows the extended prefix, so the text moves on exactly when its key is read.
struct PasteState {
  std::deque<Paste> queued;
  Paste announced;
  bool afterPrefix = false;  // the last key read was the 0 of an extended key
};
PasteState gPastes;

size_t CellOffset(int column, int row) {
  return static_cast<size_t>(((row - 1) * kColumns + (column - 1)) * 2);
}

void ScrollUp() {
  auto& page = gConsole.page;
  std::memmove(page.data(), page.data() + kColumns * 2, static_cast<size_t>((kRows - 1) * kColumns * 2));
  for (int c = 1; c <= kColumns; ++c) {
    page[CellOffset(c, kRows)] = ' ';
    page[CellOffset(c, kRows) + 1] = gConsole.attribute;
  }
}

void Present() {
  if (gBackend.present) gBackend.present(gConsole);
}

}  // namespace

ConsoleState& Console() { return gConsole; }

void ResetConsole() {
  gConsole = ConsoleState{};
  gPastes = PasteState{};
  for (int i = 0; i < kCells; ++i) {
    gConsole.page[static_cast<size_t>(i) * 2] = ' ';
    gConsole.page[static_cast<size_t>(i) * 2 + 1] = kLightGreyOnBlack;
  }
}

void ClearScreen() {
  for (int i = 0; i < kCells; ++i) {
    gConsole.page[static_cast<size_t>(i) * 2] = ' ';
    gConsole.page[static_cast<size_t>(i) * 2 + 1] = gConsole.attribute;
  }
  gConsole.cursorColumn = 1;
  gConsole.cursorRow = 1;
}

void GotoXY(int column, int row) {
  gConsole.cursorColumn = std::clamp(column, 1, kColumns);
  gConsole.cursorRow = std::clamp(row, 1, kRows);
}

void WriteChar(uint8_t ch) {
  if (gConsole.cursorColumn > kColumns) {
    gConsole.cursorColumn = 1;
    if (gConsole.cursorRow == kRows) ScrollUp(); else ++gConsole.cursorRow;
  }
  const size_t at = CellOffset(gConsole.cursorColumn, gConsole.cursorRow);
  gConsole.page[at] = ch;
  gConsole.page[at + 1] = gConsole.attribute;
  ++gConsole.cursorColumn;
  // Like the PC console, writing into the last column moves on to the next row at once,
  // except at the bottom right, where the page would scroll: the cursor waits there.
  if (gConsole.cursorColumn > kColumns && gConsole.cursorRow < kRows) {
    gConsole.cursorColumn = 1;
    ++gConsole.cursorRow;
  }
}

void Write(std::string_view cp437) {
  for (char ch : cp437) WriteChar(static_cast<uint8_t>(ch));
}

void LineEnd() {
  gConsole.cursorColumn = 1;
  if (gConsole.cursorRow == kRows) ScrollUp(); else ++gConsole.cursorRow;
}

void TextColor(uint8_t colour) {
  gConsole.attribute = static_cast<uint8_t>((gConsole.attribute & 0xF0) | (colour & 0x0F));
}
void TextBackground(uint8_t colour) {
  gConsole.attribute = static_cast<uint8_t>((gConsole.attribute & 0x8F) | ((colour & 0x07) << 4));
}
void HighVideo() { gConsole.attribute = static_cast<uint8_t>(gConsole.attribute | kIntensity); }
void NormalVideo() { gConsole.attribute = gConsole.normalAttribute; }

void ReadPage(std::array<uint8_t, kPageBytes>& out) { out = gConsole.page; }
void WritePage(const std::array<uint8_t, kPageBytes>& in) { gConsole.page = in; }

uint8_t CharAt(int column, int row) { return gConsole.page[CellOffset(column, row)]; }
uint8_t AttrAt(int column, int row) { return gConsole.page[CellOffset(column, row) + 1]; }

std::string RowBytes(int row) {
  std::string s;
  for (int c = 1; c <= kColumns; ++c) s += static_cast<char>(CharAt(c, row));
  return s;
}
std::string RowText(int row) { return Utf8FromCp437(RowBytes(row)); }
std::string CellsText(int column, int row, int count) {
  std::string s;
  for (int c = column; c < column + count && c <= kColumns; ++c) s += static_cast<char>(CharAt(c, row));
  return Utf8FromCp437(s);
}

uint8_t ReadKey() {
  Present();
  const uint8_t key = gBackend.readKey();
  if (gPastes.afterPrefix) {
    gPastes.afterPrefix = false;
    if (key == scan::kPaste) {
      gPastes.announced = Paste{};
      if (!gPastes.queued.empty()) {
        gPastes.announced = std::move(gPastes.queued.front());
        gPastes.queued.pop_front();
      }
    }
  } else if (key == 0) {
    gPastes.afterPrefix = true;
  }
  return key;
}

void QueuePaste(std::string utf8, bool cut) {
  if (utf8.size() > kPasteLimit) {
    utf8.resize(kPasteLimit);
    cut = true;
  }
  gPastes.queued.push_back(Paste{std::move(utf8), cut});
}

Paste TakePaste() {
  Paste p = std::move(gPastes.announced);
  gPastes.announced = Paste{};
  return p;
}
bool KeyPressed() {
  Present();
  return gBackend.keyPressed();
}
void WaitForKey() {
  Present();
  gBackend.waitForKey();
}

void SetConsoleBackend(const ConsoleBackend& backend) { gBackend = backend; }
bool TextInColours() { return gBackend.colours; }
void RepaintScreen() {
  if (gBackend.repaint) gBackend.repaint(gConsole);
}

}  // namespace platform
