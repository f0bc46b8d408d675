// Pasted text into the buffer: line ends, TABs and UTF-8 resolved as typing would, lines
// longer than the window split rather than cut.
#pragma once

#include <cstddef>
#include <string_view>

#include "editor/text_buffer.h"

namespace editor {

// What a paste did beyond inserting its text, for the notice after it.
struct PasteOutcome {
  bool changed = false;      // the text changed
  size_t splitLines = 0;     // lines longer than 77 characters, split into lines of 77
  size_t droppedChars = 0;   // characters the editor does not accept, and broken UTF-8
};

// Inserts the UTF-8 text at the cursor as one change: CR, LF and CR LF end lines, a TAB is
// blanks up to the next column that is a multiple of 8, characters outside EditChars are
// dropped, and every resulting line over 77 characters is split every 77. The cursor ends
// just after the pasted text, and the window follows it as it follows typing.
PasteOutcome InsertPaste(Editor& e, std::string_view utf8);

}  // namespace editor
