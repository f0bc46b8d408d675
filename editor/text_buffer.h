// The text being edited, its cursor and window, loading, every key that moves the cursor or
// changes the text, and the one step that draws the window from that state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/error_marks.h"
#include "platform/system/files.h"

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

// One change to the text: lines First .. First + Count - 1 of the text as it stands took the
// place of Other. Undoing one swaps the two, so the same record then redoes it.
struct Change {
  size_t First = 0;  // 0-based
  size_t Count = 0;
  std::vector<std::string> Other;
  EditorState Before, After;  // where the change was made, and where it left the cursor
};

// Every change since the editor was entered, for undo and redo. Changes[0 .. Done - 1] are
// in the text; the rest were undone and can be redone until the next change.
struct History {
  static constexpr size_t kNever = static_cast<size_t>(-1);
  std::vector<Change> Changes;
  size_t Done = 0;
  size_t SavedAt = 0;  // the value of Done whose text is the file's; kNever when none is
  // The last change is a word still being typed: the next typed character joins it.
  bool WordOpen = false;
};

// What the key operations work on.
struct Editor {
  TextBuffer Text;
  EditorState State;
  History Past;
  ErrorMarks Marks;  // the errors of the last assembly, until the next
};

size_t LineCount(const Editor& e);
std::string& CurrentLine(Editor& e);

// What a file holds that the buffer does not show as it is, for the notice when it opens.
struct LoadReport {
  size_t LongLines = 0;     // lines over 77 characters, cut to their first 77
  size_t ControlLines = 0;  // lines with bytes that are no text (NUL and other control codes
                            // but TAB), kept as they are and shown as their glyphs
  size_t CtrlZLine = 0;     // the last line loaded before the Ctrl-Z, when lines follow it
  uint64_t LinesAfterCtrlZ = 0;  // those lines, not loaded
  bool Utf8 = false;             // the file was UTF-8: its characters are now code page 437
  bool Bom = false;              // ... behind a byte order mark, left out
  size_t TabLines = 0;           // lines whose TABs became blanks
  size_t Replaced = 0;           // characters in another form (blanks, quotes, dashes)
  size_t Unmapped = 0;           // characters without a form in the code page, now "?"
  bool Any() const { return LongLines > 0 || ControlLines > 0 || LinesAfterCtrlZ > 0 || Converted(); }
  bool Converted() const { return Utf8 || TabLines > 0; }
};

// Reads a source file into a new buffer as formats::ReadSourceLines loads it (UTF-8 and TABs
// converted, each line cut to 77 characters), telling in
// `report` what the buffer holds otherwise than the file. On failure the result of the
// failed operation is returned and the buffer is left empty.
platform::IoResult ReadText(const std::string& fileName, TextBuffer& text, LoadReport* report = nullptr);
// ReadText; a failure ends the program through the fatal error box.
void LoadText(Editor& e, const std::string& fileName, LoadReport* report = nullptr);
// LoadText, the cursor to line 1, column 2, row 2, and the window from line 1.
void OpenView(Editor& e, const std::string& fileName, LoadReport* report = nullptr);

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

// Ends the word being typed, so that the next change is a step of its own.
void CloseWord(Editor& e);

// Keeps a change just made as one step of the history: lines first .. first + count - 1 now
// stand where `old` stood, and `before` was the cursor then. Drops what was undone before it.
void RecordChange(Editor& e, size_t first, size_t count, std::vector<std::string> old, const EditorState& before);
// Ctrl-Z and Ctrl-Y: the text, cursor and window as before the last change, or as after
// the last change undone. False when there is none.
bool Undo(Editor& e);
bool Redo(Editor& e);
// The history begins afresh with the text as it stands: on disk, unless it is Modified.
void StartHistory(Editor& e);
// The text as it stands is now the file's.
void MarkSaved(Editor& e);

// Ctrl-Z and Ctrl-Y, the keys of undo and redo.
constexpr uint8_t kKeyUndo = 26, kKeyRedo = 25;

// What a key asks of the editor's loop beyond editing.
enum class Command { None, Print, Save, Assemble, Leave, Paste };
// Acts on one key: a character, or (extended) the scan code that followed a zero.
// Editing keys are carried out here; the others are handed back.
Command DispatchKey(Editor& e, uint8_t key, bool extended);

}  // namespace editor
