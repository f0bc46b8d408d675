// Screen snapshot, message box and input field, drawn on the console page.
#include "toolkit/toolkit.h"

#include <algorithm>
#include <vector>

#include "platform/model/cp437.h"

namespace toolkit {
namespace {

constexpr uint8_t kTopLeft = 0xDA, kHorizontal = 0xC4, kTopRight = 0xBF, kVertical = 0xB3,
                  kBottomLeft = 0xC0, kBottomRight = 0xD9;

// The name class runs from 33 to 126, so it leaves out the space and everything beyond ASCII. Key
// code 0, which announces an extended key, belongs to neither class.
bool InClass(uint8_t k, FieldClass cls) {
  if (cls == FieldClass::DigitChars) return k >= '0' && k <= '9';
  return k >= 33 && k <= 126;
}

// The lines as the box shows them: code page 437, at most 21, each at most 76 characters.
template <typename Lines>
std::vector<std::string> BoxLines(const Lines& utf8) {
  std::vector<std::string> lines;
  for (const auto& line : utf8) {
    if (lines.size() == static_cast<size_t>(kMessageLineCount)) break;
    // The conversion comes before the cut because after it one byte is one screen cell. Cutting
    // the UTF-8 text at 76 bytes would shorten accented lines too early and could split a
    // character.
    std::string s = platform::Cp437(line);
    if (s.size() > kMessageLineLength) s.resize(kMessageLineLength);
    lines.push_back(std::move(s));
  }
  return lines;
}

size_t Widest(const std::vector<std::string>& lines) {
  size_t w = 0;
  for (const std::string& line : lines) w = std::max(w, line.size());
  return w;
}

// Expects lines already converted and limited by BoxLines. It does not bring back the caller's
// colours or cursor: it ends with light grey on black and the cursor at (79, 25). With no lines it
// draws just the two rules, with nothing between the corners.
void DrawBox(int column, int row, const std::vector<std::string>& lines) {
  platform::TextColor(platform::kBlue);
  platform::TextBackground(platform::kLightGrey);
  const size_t w = Widest(lines);
  const int n = static_cast<int>(lines.size());
  const std::string rule(w, static_cast<char>(kHorizontal));
  platform::GotoXY(column, row);
  platform::WriteChar(kTopLeft);
  platform::Write(rule);
  platform::WriteChar(kTopRight);
  for (int i = 1; i <= n; ++i) {
    const std::string& line = lines[static_cast<size_t>(i - 1)];
    platform::GotoXY(column, row + i);
    platform::WriteChar(kVertical);
    platform::Write(line);
    // The padding cannot go below zero because w is the length of the longest line. It keeps the
    // right side of the frame straight and covers what was on the screen before.
    platform::Write(std::string(w - line.size(), ' '));
    platform::WriteChar(kVertical);
  }
  platform::GotoXY(column, row + n + 1);
  platform::WriteChar(kBottomLeft);
  platform::Write(rule);
  platform::WriteChar(kBottomRight);
  platform::TextColor(platform::kLightGrey);
  platform::TextBackground(platform::kBlack);
  platform::GotoXY(79, 25);
}

void DrawCentredBox(int firstColumn, int lastColumn, int firstRow, int lastRow,
                    const std::vector<std::string>& lines) {
  // The 2 is the frame. In a region of columns 1 to 80 a longest line of 20 makes a box 22 wide,
  // placed at 1 + (80 - 22) / 2 = 30, which leaves 29 columns free on each side. An odd remainder
  // goes to the right, and the start never falls below 1.
  const int width = static_cast<int>(Widest(lines)) + 2;
  const int height = static_cast<int>(lines.size()) + 2;
  const int column = std::max(1, firstColumn + (lastColumn - firstColumn + 1 - width) / 2);
  const int row = std::max(1, firstRow + (lastRow - firstRow + 1 - height) / 2);
  DrawBox(column, row, lines);
}

}  // namespace

ScreenSnapshot SaveScreen() {
  ScreenSnapshot s;
  platform::ReadPage(s.bytes_);
  return s;
}

void ScreenSnapshot::Restore() const { platform::WritePage(bytes_); }

void ShowMessageBox(int column, int row, std::initializer_list<std::string_view> lines) {
  DrawBox(column, row, BoxLines(lines));
}
void ShowMessageBox(int column, int row, std::span<const std::string> lines) {
  DrawBox(column, row, BoxLines(lines));
}

void ShowCentredBox(int firstColumn, int lastColumn, int firstRow, int lastRow,
                    std::initializer_list<std::string_view> lines) {
  DrawCentredBox(firstColumn, lastColumn, firstRow, lastRow, BoxLines(lines));
}
void ShowCentredBox(int firstColumn, int lastColumn, int firstRow, int lastRow,
                    std::span<const std::string> lines) {
  DrawCentredBox(firstColumn, lastColumn, firstRow, lastRow, BoxLines(lines));
}

std::string ReadField(int column, int row, int maxLength, FieldClass cls) {
  platform::TextColor(platform::kBlue);
  platform::TextBackground(platform::kLightGrey);
  std::string s;
  // c is always column plus the length of s. The test c > column below therefore also means that s
  // is not empty, which pop_back needs.
  int c = column;
  platform::GotoXY(column, row);
  uint8_t k = platform::ReadKey();
  while (k != platform::kKeyEnter && k != platform::kKeyEsc) {
    if (k == 0 && cls == FieldClass::NameChars) {
      // An extended key (an arrow, Home, Del, a function key) types nothing into a name:
      // its scan code would read as a letter.
      platform::ReadKey();
    } else if (InClass(k, cls) && static_cast<int>(s.size()) < maxLength) {
      s += static_cast<char>(k);
      platform::GotoXY(column, row);
      platform::Write(s);
      ++c;
      platform::GotoXY(c, row);
    } else if (k == platform::kKeyBackspace && c > column) {
      s.pop_back();
      platform::GotoXY(column, row);
      platform::Write(s);
      // The shorter text does not cover the character just removed, so a space is written over it.
      // Writing moves the cursor on, hence the second GotoXY to the same place.
      --c;
      platform::GotoXY(c, row);
      platform::WriteChar(' ');
      platform::GotoXY(c, row);
    }
    k = platform::ReadKey();
  }
  platform::TextColor(platform::kLightGrey);
  platform::TextBackground(platform::kBlack);
  // ESC drops whatever was typed, so a caller cannot tell an abandoned field from one left empty.
  return k == platform::kKeyEsc ? std::string() : s;
}

uint8_t ReadKeyAmong(std::string_view accepted) {
  for (;;) {
    const uint8_t k = platform::ReadKey();
    // The match is exact, so a caller that wants both cases of a letter must list both, as
    // AskYesNo does.
    if (k != 0 && accepted.find(static_cast<char>(k)) != std::string_view::npos) return k;
  }
}

bool AskYesNo() {
  const uint8_t k = ReadKeyAmong("sSnN");
  return k == 's' || k == 'S';
}

}  // namespace toolkit
