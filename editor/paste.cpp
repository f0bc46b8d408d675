// Pasted text into the buffer: UTF-8 into code page 437 lines, TABs into blanks, long lines
// split, the whole paste one replacement of the current line.
#include "editor/paste.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/model/cp437.h"

namespace editor {
namespace {

constexpr size_t kTabStop = 8;

// The code point of the UTF-8 character at text[at], moving `at` past it; -1 for a byte
// that begins no valid character (overlong forms and surrogates included), which is
// passed over alone.
int32_t NextCodePoint(std::string_view text, size_t& at) {
  const auto lead = static_cast<uint8_t>(text[at++]);
  if (lead < 0x80) return lead;
  size_t length = 0;
  int32_t cp = 0;
  uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return -1;
  }
  size_t i = at;
  for (size_t k = 1; k < length; ++k, ++i) {
    if (i >= text.size()) return -1;
    const auto b = static_cast<uint8_t>(text[i]);
    if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return -1;
    cp = (cp << 6) | (b & 0x3F);
  }
  at = i;
  return cp;
}

struct Converted {
  std::vector<std::string> lines{std::string()};
  size_t dropped = 0;
};

// The paste as lines of code page 437. The first line goes on after `firstColumn`
// characters of its line, which count for its TAB stops.
Converted Convert(std::string_view utf8, size_t firstColumn) {
  Converted c;
  size_t offset = firstColumn;  // characters before the current line's text
  for (size_t at = 0; at < utf8.size();) {
    const int32_t cp = NextCodePoint(utf8, at);
    std::string& line = c.lines.back();
    if (cp == '\r' || cp == '\n') {
      if (cp == '\r' && at < utf8.size() && utf8[at] == '\n') ++at;
      c.lines.emplace_back();
      offset = 0;
    } else if (cp == '\t') {
      const size_t column = offset + line.size();
      line.append(kTabStop - column % kTabStop, ' ');
    } else {
      const int b = cp < 0x20 || cp == 0x7F ? -1 : platform::UnicodeToCp437(static_cast<char32_t>(cp));
      if (b >= 0 && InEditChars(static_cast<uint8_t>(b))) {
        line += static_cast<char>(b);
      } else {
        ++c.dropped;
      }
    }
  }
  return c;
}

}  // namespace

PasteOutcome InsertPaste(Editor& e, std::string_view utf8) {
  PasteOutcome out;
  EditorState& s = e.State;
  const std::string& line = CurrentLine(e);
  const size_t cursor = std::min(static_cast<size_t>(s.CursorColumn - kFirstTextColumn), line.size());
  Converted pasted = Convert(utf8, cursor);
  out.droppedChars = pasted.dropped;
  if (pasted.lines.size() == 1 && pasted.lines[0].empty()) return out;

  // The lines as they would stand without a limit: the current line's text before the
  // cursor, the paste, the current line's text after the cursor.
  std::vector<std::string>& whole = pasted.lines;
  whole.front().insert(0, line, 0, cursor);
  const size_t cursorAt = whole.back().size();
  whole.back().append(line, cursor);

  std::vector<std::string> result;
  size_t cursorLine = 0, cursorOffset = 0;
  for (size_t i = 0; i < whole.size(); ++i) {
    const std::string& w = whole[i];
    const size_t pieces = std::max<size_t>(1, (w.size() + kLineLimit - 1) / kLineLimit);
    if (pieces > 1) ++out.splitLines;
    if (i + 1 == whole.size()) {
      const size_t piece = std::min(cursorAt / kLineLimit, pieces - 1);
      cursorLine = result.size() + piece;
      // After a full piece the cursor stands on its last character, as after typing.
      cursorOffset = std::min(cursorAt - piece * kLineLimit, kLineLimit - 1);
    }
    for (size_t p = 0; p < pieces; ++p) result.push_back(w.substr(p * kLineLimit, kLineLimit));
  }

  const EditorState before = s;
  const size_t count = result.size();
  auto& lines = e.Text.Lines;
  const auto at = lines.begin() + static_cast<std::ptrdiff_t>(s.CurrentLineNo - 1);
  std::string old = std::exchange(*at, std::move(result.front()));
  lines.insert(at + 1, std::make_move_iterator(result.begin() + 1), std::make_move_iterator(result.end()));
  out.changed = true;

  s.CurrentLineNo += cursorLine;
  s.CursorColumn = static_cast<int>(cursorOffset) + kFirstTextColumn;
  if (s.CurrentLineNo > s.TopLine + (kWindowRows - 1)) s.TopLine = s.CurrentLineNo - (kWindowRows - 1);
  s.CursorRow = static_cast<int>(s.CurrentLineNo - s.TopLine) + kFirstTextRow;
  // However long, a paste is one step back.
  RecordChange(e, before.CurrentLineNo - 1, count, {std::move(old)}, before);
  return out;
}

}  // namespace editor
