// Pasted text into the buffer: line ends, TABs and UTF-8 resolved as typing would, lines
// longer than the window split rather than cut.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "editor/text_buffer.h"

namespace editor {

// What a paste did beyond inserting its text, for the notice after it.
struct PasteOutcome {
  bool changed = false;      // the text changed
  size_t splitLines = 0;     // lines longer than 77 characters, split into lines of 77
  size_t droppedChars = 0;   // characters the editor does not accept, and broken UTF-8
  size_t replacedChars = 0;  // characters pasted in another form: Unicode blanks, quotes, dashes
  size_t commentLines = 0;   // split lines whose rest goes on as a comment line
  std::vector<size_t> splitAt;    // the line numbers where split lines begin, in order
  std::vector<size_t> changedAt;  // ... of lines with a character dropped or written otherwise
};

// Inserts the UTF-8 text at the cursor as one change: CR, LF and CR LF end lines, a TAB is
// blanks up to the next column that is a multiple of 8, Unicode blanks, quotes and dashes
// become the ASCII ones where code page 437 lacks them, characters outside EditChars are
// dropped, and every resulting line over 77 characters is split every 77; where the cut falls
// inside a comment, the rest goes on as a comment line (";" and the rest). The cursor ends
// just after the pasted text, and the window follows it as it follows typing.
PasteOutcome InsertPaste(Editor& e, std::string_view utf8);

// The notice's lines that name what the paste changed: comments carried on, characters in
// another form, the lines split and those with characters changed.
void AppendPasteLineNames(const PasteOutcome& pasted, std::vector<std::string>& lines);

}  // namespace editor
