// Screen snapshot, message box and input field, drawn on the console page.
#include "toolkit/toolkit.h"

#include <algorithm>

#include "platform/model/console.h"
#include "platform/model/cp437.h"

namespace toolkit {
namespace {

ToolkitState gToolkit;

// The snapshot lives for the whole run, apart from the memory that is released wholesale.
struct ScreenSave {
  std::array<uint8_t, platform::kPageBytes> bytes{};
  bool allocated = false;
};
ScreenSave gScreenSave;

constexpr uint8_t kTopLeft = 0xDA, kHorizontal = 0xC4, kTopRight = 0xBF, kVertical = 0xB3,
                  kBottomLeft = 0xC0, kBottomRight = 0xD9;

bool InClass(uint8_t k, FieldClass cls) {
  if (cls == FieldClass::DigitChars) return k >= '0' && k <= '9';
  return k >= 33 && k <= 126;
}

}  // namespace

ToolkitState& Toolkit() { return gToolkit; }
void ResetToolkit() { gToolkit = ToolkitState{}; }

void SetMessageLine(int n, std::string_view utf8) {
  if (n < 1 || n > kMessageLineCount) return;
  std::string s = platform::Cp437(utf8);
  if (s.size() > kMessageLineLength) s.resize(kMessageLineLength);
  gToolkit.messageLines[static_cast<size_t>(n)] = std::move(s);
}

void ClearMessageLines() {
  for (auto& line : gToolkit.messageLines) line.clear();
}

const std::string& FieldText() { return gToolkit.fieldText; }

void AllocateScreenSave() { gScreenSave.allocated = true; }
void SaveScreen() { platform::ReadPage(gScreenSave.bytes); }
void RestoreScreen() { platform::WritePage(gScreenSave.bytes); }

void ShowMessageBox(int column, int row, int n) {
  n = std::clamp(n, 0, kMessageLineCount);
  platform::TextColor(platform::kBlue);
  platform::TextBackground(platform::kLightGrey);
  size_t w = 0;
  for (int i = 1; i <= n; ++i) w = std::max(w, gToolkit.messageLines[static_cast<size_t>(i)].size());
  const std::string rule(w, static_cast<char>(kHorizontal));
  platform::GotoXY(column, row);
  platform::WriteChar(kTopLeft);
  platform::Write(rule);
  platform::WriteChar(kTopRight);
  for (int i = 1; i <= n; ++i) {
    const std::string& line = gToolkit.messageLines[static_cast<size_t>(i)];
    platform::GotoXY(column, row + i);
    platform::WriteChar(kVertical);
    platform::Write(line);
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

void ShowCentredBox(int firstColumn, int lastColumn, int firstRow, int lastRow, int n) {
  size_t w = 0;
  for (int i = 1; i <= n; ++i) w = std::max(w, gToolkit.messageLines[static_cast<size_t>(i)].size());
  for (int i = 1; i <= n; ++i) gToolkit.messageLines[static_cast<size_t>(i)].resize(w, ' ');
  const int width = static_cast<int>(w) + 2;
  const int height = n + 2;
  const int column = std::max(1, firstColumn + (lastColumn - firstColumn + 1 - width) / 2);
  const int row = std::max(1, firstRow + (lastRow - firstRow + 1 - height) / 2);
  ShowMessageBox(column, row, n);
}

void ReadField(int column, int row, int maxLength, FieldClass cls) {
  gToolkit.fieldText.clear();
  platform::TextColor(platform::kBlue);
  platform::TextBackground(platform::kLightGrey);
  std::string s;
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
      --c;
      platform::GotoXY(c, row);
      platform::WriteChar(' ');
      platform::GotoXY(c, row);
    }
    k = platform::ReadKey();
  }
  gToolkit.fieldText = (k == platform::kKeyEsc) ? std::string() : s;
  platform::TextColor(platform::kLightGrey);
  platform::TextBackground(platform::kBlack);
}

uint8_t ReadKeyAmong(std::string_view accepted) {
  for (;;) {
    const uint8_t k = platform::ReadKey();
    if (k != 0 && accepted.find(static_cast<char>(k)) != std::string_view::npos) return k;
  }
}

bool AskYesNo() {
  const uint8_t k = ReadKeyAmong("sSnN");
  return k == 's' || k == 'S';
}

}  // namespace toolkit
