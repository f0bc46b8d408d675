// Pasted text into the buffer: UTF-8 into code page 437 lines, TABs into blanks, long lines
// split, the whole paste one replacement of the current line.
#include "editor/paste.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/source_text.h"

namespace editor {
namespace {

struct Converted {
  std::vector<std::string> lines{std::string()};
  std::vector<bool> changed{false};  // a character of the line was dropped or written otherwise
  size_t dropped = 0;
  size_t replaced = 0;
};

// The paste as lines of code page 437. The first line goes on after `firstColumn`
// characters of its line, which count for its TAB stops.
Converted Convert(std::string_view utf8, size_t firstColumn) {
  Converted c;
  size_t offset = firstColumn;  // characters before the current line's text
  for (size_t at = 0; at < utf8.size();) {
    const int32_t cp = formats::NextUtf8(utf8, at);
    std::string& line = c.lines.back();
    if (cp == '\r' || cp == '\n') {
      if (cp == '\r' && at < utf8.size() && utf8[at] == '\n') ++at;
      c.lines.emplace_back();
      c.changed.push_back(false);
      offset = 0;
    } else if (cp == '\t') {
      const size_t column = offset + line.size();
      line.append(formats::kTabStop - column % formats::kTabStop, ' ');
    } else {
      // Blanks, quotes and dashes of today's editors become the ones the language reads.
      bool replaced = false;
      const std::string chars = cp < 0 ? std::string() : formats::SourceCharsOf(static_cast<char32_t>(cp), &replaced);
      const bool editable = !chars.empty() && std::all_of(chars.begin(), chars.end(), [](char ch) {
        return InEditChars(static_cast<uint8_t>(ch));
      });
      if (editable) {
        line += chars;
        if (replaced) ++c.replaced;
      } else {
        ++c.dropped;
      }
      if (!editable || replaced) c.changed.back() = true;
    }
  }
  return c;
}

// One line of a split: its text, where in the long line it starts, and how many characters
// it adds before that (the ";" that keeps a comment a comment).
struct Piece {
  std::string text;
  size_t from = 0;
  size_t prefix = 0;
};

// A line as lines of at most 77 characters. Where the cut falls inside a comment, the rest
// goes on as a comment line (";" and the rest), so that no comment becomes code in column 1.
std::vector<Piece> SplitLong(const std::string& w) {
  std::vector<Piece> pieces{{w.substr(0, kLineLimit), 0, 0}};
  bool inComment = w.find(';') < kLineLimit;
  for (size_t at = kLineLimit; at < w.size();) {
    if (inComment) {
      std::string comment(";");
      pieces.push_back({comment.append(w, at, kLineLimit - 1), at, 1});
      at += kLineLimit - 1;
    } else {
      pieces.push_back({w.substr(at, kLineLimit), at, 0});
      inComment = w.find(';', at) < at + kLineLimit;
      at += kLineLimit;
    }
  }
  return pieces;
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
    std::vector<Piece> pieces = SplitLong(whole[i]);
    const size_t lineNo = s.CurrentLineNo + result.size();
    if (pieces.size() > 1) {
      ++out.splitLines;
      out.splitAt.push_back(lineNo);
    }
    if (pieces.size() > 1 && pieces.back().prefix > 0) ++out.commentLines;
    if (pasted.changed[i]) out.changedAt.push_back(lineNo);
    if (i + 1 == whole.size()) {
      size_t piece = 0;
      while (piece + 1 < pieces.size() && pieces[piece + 1].from <= cursorAt) ++piece;
      cursorLine = result.size() + piece;
      // After a full piece the cursor stands on its last character, as after typing.
      cursorOffset = std::min(pieces[piece].prefix + cursorAt - pieces[piece].from, kLineLimit - 1);
    }
    for (Piece& p : pieces) result.push_back(std::move(p.text));
  }
  out.replacedChars = pasted.replaced;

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

namespace editor {
namespace {

// "Líneas partidas: 3, 9." with as many numbers as fit a box line.
std::string NamedLines(std::string_view lead, const std::vector<size_t>& numbers) {
  constexpr size_t kRoom = 70;
  std::string line(lead);
  for (size_t i = 0; i < numbers.size(); ++i) {
    const std::string n = std::to_string(numbers[i]);
    if (line.size() + n.size() + 6 > kRoom) {
      line += " ...";
      break;
    }
    if (i > 0) line += ",";
    line += " " + n;
  }
  return line + ". ";
}

}  // namespace

void AppendPasteLineNames(const PasteOutcome& pasted, std::vector<std::string>& lines) {
  if (pasted.commentLines > 0) lines.emplace_back(" Un comentario partido sigue en una línea que empieza por ;. ");
  if (pasted.replacedChars == 1) lines.emplace_back(" 1 carácter (blanco, comilla, guion) pegado en su forma simple. ");
  if (pasted.replacedChars > 1) {
    std::string line(" ");
    lines.push_back(line.append(std::to_string(pasted.replacedChars))
                        .append(" caracteres (blancos, comillas, guiones) pegados en su forma simple. "));
  }
  if (!pasted.splitAt.empty()) lines.push_back(NamedLines(" Líneas partidas:", pasted.splitAt));
  if (!pasted.changedAt.empty()) lines.push_back(NamedLines(" Líneas con caracteres cambiados:", pasted.changedAt));
}

}  // namespace editor
