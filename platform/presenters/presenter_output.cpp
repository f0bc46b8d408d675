// The terminal that in-terminal pictures go to, and what every such picture does around itself.
#include "platform/presenters/presenter_output.h"

#include <string>
#include <vector>

#include "platform/model/console.h"
#include "platform/terminal/terminal.h"

namespace platform {
namespace {
// The table of functions through which in-terminal pictures reach the terminal; it starts as the
// real one and can be replaced by SetPictureTerminal. OpenPictureScreen suspends the normal screen
// and hooks resizes, ShowPicture and PictureReadKey work in between, and ClosePictureScreen undoes
// the opening. Both showing and reading ask PictureTerminalTooSmall afresh, so a size change takes
// effect without any stored flag.
PictureTerminal gPictureTerminal = RealPictureTerminal();

// The notice in words, as many to a line as the terminal is wide.
std::string NoticeBytes(int columns, int rows) {
  const std::string text = TooSmallNotice(columns, rows);
  const size_t width = columns > 0 ? static_cast<size_t>(columns) : 80;
  std::vector<std::string> lines(1);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    start = end + 1;
    std::string& line = lines.back();
    // Widths in characters: UTF-8 continuation bytes take no column.
    auto length = [](const std::string& s) {
      size_t n = 0;
      for (unsigned char c : s) n += (c & 0xC0) != 0x80;
      return n;
    };
    // At width 10, "terminal" and "too" would need 8 + 1 + 3 = 12 columns, so "too" starts a new
    // line. An empty line is never broken, so an overlong word gets a line to itself. After
    // emplace_back the reference line may dangle, hence lines.back() below.
    if (!line.empty() && length(line) + 1 + length(word) > width) lines.emplace_back();
    if (!lines.back().empty()) lines.back() += ' ';
    lines.back() += word;
  }
  std::string out = "\x1b[0m\x1b[2J";
  // Lines beyond the last row are dropped; with an unknown height all are written.
  for (size_t r = 0; r < lines.size() && (rows <= 0 || static_cast<int>(r) < rows); ++r) {
    out += "\x1b[" + std::to_string(r + 1) + ";1H" + lines[r];
  }
  return out + "\x1b[1;1H";
}

void Redraw() { RedrawGraphics(); }

}  // namespace

PictureTerminal RealPictureTerminal() {
  PictureTerminal t;
  t.suspend = TerminalSuspend;
  t.write = TerminalWriteRaw;
  t.resume = TerminalResume;
  t.pixelSize = TerminalPixelSize;
  t.cellSize = TerminalCellSize;
  t.watchResize = SetTerminalResizeHook;
  return t;
}
void SetPictureTerminal(const PictureTerminal& terminal) { gPictureTerminal = terminal; }
const PictureTerminal& CurrentPictureTerminal() { return gPictureTerminal; }

void OpenPictureScreen() {
  const PictureTerminal& t = CurrentPictureTerminal();
  t.suspend();
  t.write("\x1b[0m\x1b[2J");
  if (t.watchResize) t.watchResize(Redraw);
}

void ClosePictureScreen(std::string_view farewell) {
  const PictureTerminal& t = CurrentPictureTerminal();
  // The hook goes first, so that no resize redraws a picture that is being taken down.
  if (t.watchResize) t.watchResize(nullptr);
  t.write(std::string(farewell) + "\x1b[0m\x1b[2J");
  t.resume();
}

bool PictureTerminalTooSmall() {
  const PictureTerminal& t = CurrentPictureTerminal();
  // An unset cellSize counts as large enough, which is why ShowPicture can call it unchecked on
  // its notice path.
  if (t.cellSize == nullptr) return false;
  int columns = 0, rows = 0;
  t.cellSize(columns, rows);
  // A size of zero means unknown, not small.
  return columns > 0 && rows > 0 && (columns < kColumns || rows < kRows);
}

void ShowPicture(const GraphicsSurface& g, void (*draw)(const GraphicsSurface&)) {
  const PictureTerminal& t = CurrentPictureTerminal();
  if (!PictureTerminalTooSmall()) {
    draw(g);
    return;
  }
  int columns = 0, rows = 0;
  t.cellSize(columns, rows);
  t.write(NoticeBytes(columns, rows));
}

void ShowPictureAgain(const GraphicsSurface& g, void (*draw)(const GraphicsSurface&), std::string_view farewell) {
  // The clear wipes what the old size left behind; the farewell goes ahead of it, for pictures
  // that need a command of their own to vanish.
  CurrentPictureTerminal().write(std::string(farewell) + "\x1b[0m\x1b[2J");
  ShowPicture(g, draw);
}

uint8_t PictureReadKey() {
  for (;;) {
    const uint8_t key = ReadKey();
    // The size is looked at after the key has come. Keys pressed while only the notice shows are
    // swallowed, so they cannot act on a picture the user does not see.
    if (!PictureTerminalTooSmall()) return key;
    // An extended key is a zero and its code: both go.
    if (key == 0) ReadKey();
  }
}

std::string ShrunkPictureNoticeBytes(int rows) {
  // With an unknown height the notice goes to row kRows.
  return "\x1b[" + std::to_string(rows > 0 ? rows : kRows) + ";1H\x1b[0m" + std::string(kShrunkPictureNotice);
}

}  // namespace platform
