// The text being edited, its cursor and window, loading, every key that moves the cursor or
// changes the text, and the one step that draws the window from that state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"

namespace editor {

// The window: rows 2..23 and columns 2..78 inside the frame.
constexpr int kFirstTextRow = 2;
constexpr int kLastTextRow = 23;
constexpr int kWindowRows = kLastTextRow - kFirstTextRow + 1;  // 22
constexpr int kFirstTextColumn = 2;
constexpr int kLastTextColumn = 78;
constexpr size_t kWindowColumns = 77;
// Typing, Tab and loading never make a line longer than this.
constexpr size_t kLineLimit = 77;

// Characters accepted as typed text: printable ASCII, 127 and code page 437 128..175
// (the accented letters, ñ, Ñ, ü, ¿, ¡, º, ª among them).
constexpr uint8_t kEditCharFirst = 32;
constexpr uint8_t kEditCharLast = 175;
constexpr bool InEditChars(uint8_t code) { return code >= kEditCharFirst && code <= kEditCharLast; }

// The text in line order, code page 437. Never empty once loaded: an empty file is one
// empty line, and the last remaining line cannot be deleted.
struct TextBuffer {
  std::vector<std::string> Lines;
  bool Modified = false;  // changed since it was loaded or last saved
};

// The cursor and window. Line numbers are 1-based and never wrap, whatever the text's size.
// Invariants: CursorRow = CurrentLineNo - TopLine + 2; CursorColumn - 1 <= length + 1.
struct EditorState {
  size_t CurrentLineNo = 1;
  size_t TopLine = 1;
  int CursorColumn = kFirstTextColumn;  // the cursor stands on character CursorColumn - 1
  int CursorRow = kFirstTextRow;
};

// What the key operations work on.
struct Editor {
  TextBuffer Text;
  EditorState State;
};

size_t LineCount(const Editor& e);
std::string& CurrentLine(Editor& e);

// Reads a source file into a new buffer (each line cut to 77 characters). On failure the
// result of the failed operation is returned and the buffer is left empty.
platform::IoResult ReadText(const std::string& fileName, TextBuffer& text);
// ReadText; a failure ends the program through the fatal error box.
void LoadText(Editor& e, const std::string& fileName);
// LoadText, the cursor to line 1, column 2, row 2, and the window from line 1.
void OpenView(Editor& e, const std::string& fileName);

// Draws the 22 rows of the window from TopLine and places the cursor. The key operations
// below draw nothing: the loop calls this before every key it reads, and the terminal sends
// only the cells that changed.
void RenderWindow(const Editor& e);
// The line CurrentLineNo becomes current; a column with no character under it becomes 2.
void LocateCurrentLine(Editor& e);

void CursorUp(Editor& e);
void CursorDown(Editor& e);
void CursorLeft(Editor& e);
void CursorRight(Editor& e);
void PageUp(Editor& e);
void PageDown(Editor& e);
void LineHome(Editor& e);
void LineEnd(Editor& e);
void TabAlign(Editor& e);
void Backspace(Editor& e);
void DeleteLine(Editor& e);
void SplitLine(Editor& e);
void InsertChar(Editor& e, uint8_t ch);
void InsertLineAfter(Editor& e, std::string text);

// What a key asks of the editor's loop beyond editing.
enum class Command { None, Print, Save, Assemble, Leave, Paste };
// Acts on one key: a character, or (extended) the scan code that followed a zero.
// Editing keys are carried out here; the others are handed back.
Command DispatchKey(Editor& e, uint8_t key, bool extended);

}  // namespace editor
