// Text-screen toolkit: the screen snapshot, the framed message box and the input field.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "platform/model/console.h"

namespace toolkit {

constexpr int kMessageLineCount = 21;
constexpr size_t kMessageLineLength = 76;

// A copy of the whole text page (characters and colours, not the cursor). It is a value of
// its own, so no release of dynamic memory can take it away; restoring it again and again
// brings back the same screen.
class ScreenSnapshot {
 public:
  void Restore() const;

 private:
  friend ScreenSnapshot SaveScreen();
  std::array<uint8_t, platform::kPageBytes> bytes_{};
};
ScreenSnapshot SaveScreen();

// Draws a box around the lines (UTF-8, at most 21, each cut to 76 characters) with its top
// left corner at (column, row), as wide as the longest line plus the frame.
void ShowMessageBox(int column, int row, std::initializer_list<std::string_view> lines);
void ShowMessageBox(int column, int row, std::span<const std::string> lines);

// The box of the lines centred on a region, the lines padded to equal length.
// Used by notices of our own that are not placed at fixed positions.
void ShowCentredBox(int firstColumn, int lastColumn, int firstRow, int lastRow,
                    std::initializer_list<std::string_view> lines);
void ShowCentredBox(int firstColumn, int lastColumn, int firstRow, int lastRow,
                    std::span<const std::string> lines);

enum class FieldClass { DigitChars, NameChars };
// Reads a line of input at (column, row) and returns it; empty when nothing was typed or the
// input was abandoned with ESC.
std::string ReadField(int column, int row, int maxLength, FieldClass cls);

// Reads keys until one of the given characters comes; returns it.
uint8_t ReadKeyAmong(std::string_view accepted);
// Reads keys until s, S, n or N; true for s or S.
bool AskYesNo();

}  // namespace toolkit
