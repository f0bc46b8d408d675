// The errors of the text's last assembly, kept beside the text while the student edits it:
// which lines they are on, the keys that go from one to the next, and how they show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "assembler/assembler.h"

namespace program {
struct Program;
}

namespace editor {

struct Editor;

// One error of the list and the line it is on now. Each mark follows its line as lines are
// inserted or deleted above it; once the line itself is changed, the mark is dropped (Line
// 0), since the line no longer says what the assembler saw.
struct ErrorMark {
  size_t Line = 0;
  assembler::ErrorEntry Entry;
};

// Kept until the text is assembled again.
struct ErrorMarks {
  std::vector<assembler::ErrorEntry> List;  // as the assembly gave them, for the list again
  std::vector<ErrorMark> Marks;             // in the list's order
  std::vector<std::string> Seen;            // the text as the marks last followed it
  bool Active() const { return !List.empty(); }
};

// The errors of an assembly of the text as it stands (none: the marks go).
void KeepErrors(Editor& e, const std::vector<assembler::ErrorEntry>& errors);
// After a key: the marks follow the lines the key moved and leave the lines it changed.
void FollowEdits(Editor& e);

// The cursor to column 2 of the first error's line, of the next one after the current line
// (after the last, the first) or of the previous one (before the first, the last), with the
// window placed so that the line shows. False, and nothing moves, when no line is marked.
bool GoToFirstError(Editor& e);
bool GoToNextError(Editor& e);
bool GoToPreviousError(Editor& e);

// The first mark on line `line`, or none.
const ErrorMark* MarkOnLine(const Editor& e, size_t line);

// The legend's copy (UTF-8) of the current line's error, or empty when it has none.
std::string CurrentErrorText(const Editor& e);

// Draws, while errors are kept, the marks in the frame column beside the window and the
// legend row (the current line's error, or the key names). True when the legend row is
// taken whole, so the position is not shown.
bool DrawErrorMarks(const program::Program& p, const Editor& e);

// The keys of the errors: F4 the next error's line, Shift-F4 the previous one's, F5 the list
// again. False for any other extended key.
bool TakeErrorKey(const program::Program& p, Editor& e, uint8_t scanCode);

}  // namespace editor
