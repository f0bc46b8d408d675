// The text buffer and the cursor: loading, the editing keys, and drawing the 22-row window.
#include "editor/text_buffer.h"

#include <algorithm>

#include "editor/colours.h"
#include "formats/source_text.h"
#include "platform/model/console.h"
#include "toolkit/fatal_box.h"

namespace editor {
namespace {

static_assert(kLineLimit == formats::kSourceLineWidth, "the tools read a source as wide as the editor holds it");

// Line n (1-based) as a window row: its first 77 characters, blanks up to 77.
std::string RowOf(const Editor& e, size_t n) {
  std::string row;
  // A number past the end leaves the row empty, and the padding below then wipes what the screen
  // showed there.
  if (n >= 1 && n <= LineCount(e)) row = e.Text.Lines[n - 1].substr(0, kWindowColumns);
  row.resize(kWindowColumns, ' ');
  return row;
}

}  // namespace

size_t LineCount(const Editor& e) { return e.Text.Lines.size(); }

// Needs CurrentLineNo between 1 and LineCount, which is not checked here. Inserting or removing
// lines can invalidate the reference.
std::string& CurrentLine(Editor& e) { return e.Text.Lines[e.State.CurrentLineNo - 1]; }

platform::IoResult ReadText(const std::string& fileName, TextBuffer& text, LoadReport* report) {
  text = TextBuffer{};
  formats::SourceReadReport found;
  const platform::IoResult r =
      formats::ReadSourceLines(fileName, kLineLimit, text.Lines, report != nullptr ? &found : nullptr);
  if (r != platform::kIoOk) {
    text = TextBuffer{};
    return r;
  }
  if (report != nullptr) {
    *report = LoadReport{};
    report->LongLines = found.LongLines;
    report->ControlLines = found.ControlLines;
    report->LinesAfterCtrlZ = found.LinesAfterCtrlZ;
    if (found.LinesAfterCtrlZ > 0) report->CtrlZLine = text.Lines.size();
    report->Utf8 = found.Utf8;
    report->Bom = found.Bom;
    report->TabLines = found.TabLines;
    report->Replaced = found.Replaced;
    report->Unmapped = found.Unmapped;
  }
  return r;
}

void LoadText(Editor& e, const std::string& fileName, LoadReport* report) {
  toolkit::CheckIo(ReadText(fileName, e.Text, report));
}

// Leaves the undo history alone: after assembling, EditorLoop reopens the file and goes on with
// the old history if the lines are the same.
void OpenView(Editor& e, const std::string& fileName, LoadReport* report) {
  LoadText(e, fileName, report);
  e.State = EditorState{};
}

void RenderWindow(const Editor& e) {
  for (int row = kFirstTextRow; row <= kLastTextRow; ++row) {
    platform::GotoXY(kFirstTextColumn, row);
    const std::string text = RowOf(e, e.State.TopLine + static_cast<size_t>(row - kFirstTextRow));
    if (platform::TextInColours()) {
      WriteRowInColours(text);
    } else {
      platform::Write(text);
    }
  }
  platform::GotoXY(e.State.CursorColumn, e.State.CursorRow);
}

void LocateCurrentLine(Editor& e) {
  // Column 2 holds the first character. On a line of 10 characters, column 11 (the last one) is
  // kept, while 12 and beyond go back to column 2.
  if (static_cast<size_t>(e.State.CursorColumn - 1) > CurrentLine(e).size()) {
    e.State.CursorColumn = kFirstTextColumn;
  }
}

void CursorLeft(Editor& e) {
  if (e.State.CursorColumn > kFirstTextColumn) --e.State.CursorColumn;
}

void CursorRight(Editor& e) {
  EditorState& s = e.State;
  // Lets the cursor reach one place past the last character: column 12 for 10 characters. For 77
  // characters that would be column 79, so the cap below keeps it on the last one.
  if (static_cast<size_t>(s.CursorColumn) <= CurrentLine(e).size() + 1) ++s.CursorColumn;
  s.CursorColumn = std::min(s.CursorColumn, kLastTextColumn);
}

void LineHome(Editor& e) {
  e.State.CursorColumn = kFirstTextColumn;
}

void LineEnd(Editor& e) {
  const size_t end = CurrentLine(e).size() + 2;
  e.State.CursorColumn = static_cast<int>(std::min<size_t>(end, kLastTextColumn));
}

void CursorUp(Editor& e) {
  EditorState& s = e.State;
  // Row, line number and top line have to agree: the row is the first text row plus the current
  // line minus the top line. At the top edge the window scrolls instead of the cursor.
  if (s.CursorRow == kFirstTextRow) {
    if (s.CurrentLineNo != 1) {
      --s.CurrentLineNo;
      s.TopLine = s.CurrentLineNo;
    }
  } else {
    --s.CursorRow;
    --s.CurrentLineNo;
  }
  LocateCurrentLine(e);
}

void CursorDown(Editor& e) {
  EditorState& s = e.State;
  if (s.CurrentLineNo < LineCount(e)) {
    if (s.CursorRow < kLastTextRow) {
      ++s.CursorRow;
      ++s.CurrentLineNo;
    } else {
      ++s.CurrentLineNo;
      s.TopLine = s.CurrentLineNo - (kWindowRows - 1);
    }
  }
  LocateCurrentLine(e);
}

void PageUp(Editor& e) {
  EditorState& s = e.State;
  s.CursorRow = kFirstTextRow;
  s.CurrentLineNo = s.CurrentLineNo > kWindowRows ? s.CurrentLineNo - kWindowRows : 1;
  s.TopLine = s.CurrentLineNo;
  LocateCurrentLine(e);
}

void PageDown(Editor& e) {
  EditorState& s = e.State;
  const size_t count = LineCount(e);
  const size_t n = s.CurrentLineNo + kWindowRows;
  if (n <= count) {
    s.CurrentLineNo = n;
    s.CursorRow = kLastTextRow;
    s.TopLine = n - (kWindowRows - 1);
  } else {
    s.CurrentLineNo = count;
    s.TopLine = count > kWindowRows - 1 ? count - (kWindowRows - 1) : 1;
    s.CursorRow = static_cast<int>(s.CurrentLineNo - s.TopLine) + kFirstTextRow;
  }
  LocateCurrentLine(e);
}

// Carries the cursor to the column under the next word of the line above: over the blanks
// above it, or, from under a word, over the rest of that word and the blanks after it (under
// the last word there is no next word, and Tab does nothing). The line grows by as many
// blanks as the cursor moved. Stops at column 78 and at 77 characters, so no line outgrows
// what typing allows.
void TabAlign(Editor& e) {
  EditorState& s = e.State;
  if (s.CurrentLineNo <= 1) return;
  const EditorState before = s;
  const std::string& above = e.Text.Lines[s.CurrentLineNo - 2];
  // The 0-based index in `above` of the character the cursor would land under.
  size_t target = static_cast<size_t>(s.CursorColumn - 2);
  if (target >= above.size()) return;
  while (target < above.size() && above[target] != ' ') ++target;
  while (target < above.size() && above[target] == ' ') ++target;
  if (target == above.size() && above.back() != ' ') return;  // under the last word
  std::string& line = CurrentLine(e);
  std::string old = line;
  while (static_cast<size_t>(s.CursorColumn - 2) < target && s.CursorColumn < kLastTextColumn &&
         line.size() < kLineLimit) {
    line += ' ';
    ++s.CursorColumn;
  }
  if (line != old) RecordChange(e, s.CurrentLineNo - 1, 1, {std::move(old)}, before);
}

namespace {

// Whether a character typed now continues the word of the last change: it was typed on
// this line, the cursor has not moved since, and neither a blank nor another change ended it.
bool ContinuesWord(const Editor& e) {
  const History& h = e.Past;
  if (!h.WordOpen || h.Done == 0 || h.Done != h.Changes.size() || h.SavedAt == h.Done) return false;
  const EditorState& after = h.Changes.back().After;
  const EditorState& now = e.State;
  return after.CurrentLineNo == now.CurrentLineNo && after.CursorColumn == now.CursorColumn &&
         after.TopLine == now.TopLine && after.CursorRow == now.CursorRow;
}

}  // namespace

void InsertChar(Editor& e, uint8_t ch) {
  std::string& line = CurrentLine(e);
  if (line.size() >= kLineLimit) return;
  const bool joins = ContinuesWord(e);
  const EditorState before = e.State;
  std::string old = line;
  line.insert(static_cast<size_t>(e.State.CursorColumn - 2), 1, static_cast<char>(ch));
  CursorRight(e);
  if (joins) {
    // One step takes back the whole word: the change keeps the line as it was before it.
    e.Past.Changes.back().After = e.State;
  } else {
    RecordChange(e, e.State.CurrentLineNo - 1, 1, {std::move(old)}, before);
  }
  // A blank ends the word it follows; a full line ends it too, as a line end would.
  e.Past.WordOpen = ch != ' ' && CurrentLine(e).size() < kLineLimit;
}

void CloseWord(Editor& e) { e.Past.WordOpen = false; }

void Backspace(Editor& e) {
  EditorState& s = e.State;
  if (s.CursorColumn == kFirstTextColumn) {
    // Lines are not joined here: at the first column an empty line is deleted, and DeleteLine
    // records that change itself.
    if (CurrentLine(e).empty()) DeleteLine(e);
    return;
  }
  const EditorState before = s;
  std::string old = CurrentLine(e);
  --s.CursorColumn;
  // The column has already moved left: from column 5 it is now 4, so index 2 goes, the character
  // before the old cursor.
  CurrentLine(e).erase(static_cast<size_t>(s.CursorColumn - 2), 1);
  RecordChange(e, s.CurrentLineNo - 1, 1, {std::move(old)}, before);
}

void DeleteLine(Editor& e) {
  EditorState& s = e.State;
  const size_t count = LineCount(e);
  // One line has to remain, since CurrentLine indexes the list without a check.
  if (count <= 1) {
    return;
  }
  const EditorState before = s;
  std::string old = CurrentLine(e);
  auto& lines = e.Text.Lines;
  if (s.CurrentLineNo < count) {
    // The first line or one in the middle: the line after it takes its number and row.
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(s.CurrentLineNo - 1));
  } else {
    lines.pop_back();
    --s.CurrentLineNo;
    if (s.CursorRow == kFirstTextRow) {
      --s.TopLine;
    } else if (s.CursorRow == kLastTextRow && count > kWindowRows) {
      --s.TopLine;
    } else {
      --s.CursorRow;
    }
  }
  s.CursorColumn = kFirstTextColumn;
  // Uses the line number from before, as deleting the last line has lowered the current one. A
  // count of 0 says that nothing stands in its place.
  RecordChange(e, before.CurrentLineNo - 1, 0, {std::move(old)}, before);
}

void SplitLine(Editor& e) {
  std::string& line = CurrentLine(e);
  size_t cut = static_cast<size_t>(e.State.CursorColumn - 2);
  // On a full line the cursor cannot pass the last character, so typing 77 characters
  // leaves it there: Enter then ends the line after it, keeping all 77.
  if (e.State.CursorColumn == kLastTextColumn && line.size() >= kLineLimit) cut = line.size();
  const EditorState before = e.State;
  std::string old = line;
  std::string rest = line.substr(std::min(cut, line.size()));
  line.resize(std::min(cut, line.size()));
  // The insertion may move the lines in memory, so "line" must not be used after this call.
  InsertLineAfter(e, std::move(rest));
  RecordChange(e, before.CurrentLineNo - 1, 2, {std::move(old)}, before);
}

// Records no change: the caller does, once its whole edit is complete.
void InsertLineAfter(Editor& e, std::string text) {
  EditorState& s = e.State;
  auto& lines = e.Text.Lines;
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(s.CurrentLineNo), std::move(text));
  ++s.CurrentLineNo;
  s.CursorColumn = kFirstTextColumn;
  if (s.CursorRow < kLastTextRow) {
    ++s.CursorRow;
  } else {
    ++s.TopLine;
  }
}

void RecordChange(Editor& e, size_t first, size_t count, std::vector<std::string> old, const EditorState& before) {
  History& h = e.Past;
  h.Changes.resize(h.Done);
  if (h.SavedAt != History::kNever && h.SavedAt > h.Done) h.SavedAt = History::kNever;
  h.Changes.push_back(Change{first, count, std::move(old), before, e.State});
  ++h.Done;
  h.WordOpen = false;
  e.Text.Modified = h.Done != h.SavedAt;
}

namespace {

// Puts the change's other lines back in place of its own, keeping these for the way back.
void SwapLines(TextBuffer& text, Change& c) {
  auto& lines = text.Lines;
  const auto first = lines.begin() + static_cast<std::ptrdiff_t>(c.First);
  const auto last = first + static_cast<std::ptrdiff_t>(c.Count);
  std::vector<std::string> own(std::make_move_iterator(first), std::make_move_iterator(last));
  const auto at = lines.erase(first, last);
  lines.insert(at, std::make_move_iterator(c.Other.begin()), std::make_move_iterator(c.Other.end()));
  // Count and Other trade roles, so a second call reverses the first. A split line starts with
  // count 2 and one other line; after Undo it has count 1 and two others.
  c.Count = c.Other.size();
  c.Other = std::move(own);
}

}  // namespace

bool Undo(Editor& e) {
  History& h = e.Past;
  h.WordOpen = false;
  if (h.Done == 0) return false;
  Change& c = h.Changes[--h.Done];
  SwapLines(e.Text, c);
  e.State = c.Before;
  e.Text.Modified = h.Done != h.SavedAt;
  return true;
}

bool Redo(Editor& e) {
  History& h = e.Past;
  h.WordOpen = false;
  if (h.Done == h.Changes.size()) return false;
  Change& c = h.Changes[h.Done++];
  SwapLines(e.Text, c);
  e.State = c.After;
  e.Text.Modified = h.Done != h.SavedAt;
  return true;
}

void StartHistory(Editor& e) {
  e.Past = History{};
  // A loaded rescue matches no file on disk, so undoing back to the start must still leave it
  // modified.
  if (e.Text.Modified) e.Past.SavedAt = History::kNever;
}

void MarkSaved(Editor& e) {
  e.Past.WordOpen = false;
  e.Past.SavedAt = e.Past.Done;
  e.Text.Modified = false;
}

Command DispatchKey(Editor& e, uint8_t key, bool extended) {
  // Only typing goes on with a word; every other key ends it.
  if (extended || !InEditChars(key)) CloseWord(e);
  if (!extended) {
    switch (key) {
      case platform::kKeyBackspace: Backspace(e); break;
      case platform::kKeyTab: TabAlign(e); break;
      case platform::kKeyEnter: SplitLine(e); break;
      case platform::kKeyEsc: return Command::Leave;
      case kKeyUndo: Undo(e); break;
      case kKeyRedo: Redo(e); break;
      default:
        if (InEditChars(key)) InsertChar(e, key);
        break;
    }
    return Command::None;
  }
  namespace scan = platform::scan;
  switch (key) {
    case scan::kF1: return Command::Print;
    case scan::kF2: return Command::Save;
    case scan::kF3: return Command::Assemble;
    case scan::kPaste: return Command::Paste;
    case scan::kHome: LineHome(e); break;
    case scan::kUp: CursorUp(e); break;
    case scan::kPgUp: PageUp(e); break;
    case scan::kLeft: CursorLeft(e); break;
    case scan::kRight: CursorRight(e); break;
    case scan::kEnd: LineEnd(e); break;
    case scan::kDown: CursorDown(e); break;
    case scan::kPgDn: PageDown(e); break;
    case scan::kDel: DeleteLine(e); break;
    default: break;
  }
  return Command::None;
}

}  // namespace editor
