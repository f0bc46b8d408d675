// Text-screen toolkit: the one screen snapshot, the framed message box and the input field.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace toolkit {

constexpr int kMessageLineCount = 21;
constexpr size_t kMessageLineLength = 76;

struct ToolkitState {
  std::array<std::string, kMessageLineCount + 1> messageLines;  // 1..21, code page 437
  std::string fieldText;                                        // code page 437
};
ToolkitState& Toolkit();
void ResetToolkit();

// Stores message line n (1..21) from a UTF-8 text, cut to 76 characters.
void SetMessageLine(int n, std::string_view utf8);
void ClearMessageLines();
// FieldText, the text of the last ReadField.
const std::string& FieldText();

void AllocateScreenSave();
void SaveScreen();
void RestoreScreen();

// Draws a box around message lines 1..n with its top left corner at (column, row).
void ShowMessageBox(int column, int row, int n);

enum class FieldClass { DigitChars, NameChars };
void ReadField(int column, int row, int maxLength, FieldClass cls);

// The box of `n` message lines centred on a region, padding the lines to equal length.
// Used by notices of our own that are not placed at fixed positions.
void ShowCentredBox(int firstColumn, int lastColumn, int firstRow, int lastRow, int n);

// Reads keys until one of the given characters comes; returns it.
uint8_t ReadKeyAmong(std::string_view accepted);
// Reads keys until s, S, n or N; true for s or S.
bool AskYesNo();

}  // namespace toolkit
