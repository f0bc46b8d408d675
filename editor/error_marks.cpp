// The errors of the last assembly beside the text: marks that follow their lines, the keys
// that go from error to error, the frame marks and the legend's copy of the current error.
#include "editor/error_marks.h"

#include <algorithm>
#include <string_view>

#include "assembler/diagnostics.h"
#include "editor/editor.h"
#include "editor/text_buffer.h"
#include "platform/model/console.h"
#include "platform/model/cp437.h"
#include "toolkit/toolkit.h"

namespace editor {
namespace {

constexpr int kLegendRow = 25;
// The key names take columns 1 to 60; the position the rest. A longer copy takes 79.
constexpr size_t kKeyNamesWidth = 60;
constexpr size_t kWholeRowWidth = 79;
constexpr uint8_t kFrameVertical = 0xB3;
constexpr uint8_t kErrorPointer = 0x10;  // ► in the frame beside a line with an error
// How far down the window a line comes when the window must move to show it.
constexpr size_t kLinesAboveError = 10;

// The marked lines in order, each once.
std::vector<size_t> MarkedLines(const Editor& e) {
  std::vector<size_t> lines;
  for (const ErrorMark& m : e.Marks.Marks) {
    if (m.Line >= 1 && m.Line <= LineCount(e)) lines.push_back(m.Line);
  }
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  return lines;
}

void GoToLine(Editor& e, size_t line) {
  EditorState& s = e.State;
  s.CurrentLineNo = line;
  if (line < s.TopLine || line >= s.TopLine + kWindowRows) {
    s.TopLine = line > kLinesAboveError ? line - kLinesAboveError : 1;
  }
  s.CursorRow = static_cast<int>(line - s.TopLine) + kFirstTextRow;
  s.CursorColumn = kFirstTextColumn;
}

void WritePadded(std::string_view cp437, size_t width) {
  std::string row(cp437.substr(0, width));
  row.resize(width, ' ');
  platform::GotoXY(1, kLegendRow);
  platform::Write(row);
}

}  // namespace

void KeepErrors(Editor& e, const std::vector<assembler::ErrorEntry>& errors) {
  e.Marks = ErrorMarks{};
  if (errors.empty()) return;
  e.Marks.List = errors;
  for (const assembler::ErrorEntry& entry : errors) e.Marks.Marks.push_back(ErrorMark{entry.LineNo, entry});
  e.Marks.Seen = e.Text.Lines;
}

void FollowEdits(Editor& e) {
  ErrorMarks& m = e.Marks;
  if (!m.Active()) return;
  const std::vector<std::string>& now = e.Text.Lines;
  std::vector<std::string>& seen = m.Seen;
  // What the key changed lies between the lines both texts begin with and those they end with.
  const size_t shorter = std::min(now.size(), seen.size());
  size_t head = 0;
  while (head < shorter && now[head] == seen[head]) ++head;
  if (head == now.size() && head == seen.size()) return;
  size_t tail = 0;
  while (tail < shorter - head && now[now.size() - 1 - tail] == seen[seen.size() - 1 - tail]) ++tail;
  const size_t oldEnd = seen.size() - tail;  // lines head+1 .. oldEnd were replaced (1-based)
  for (ErrorMark& mark : m.Marks) {
    if (mark.Line == 0 || mark.Line <= head) continue;
    if (mark.Line <= oldEnd) {
      mark.Line = 0;
    } else {
      mark.Line = mark.Line + now.size() - seen.size();
    }
  }
  seen.erase(seen.begin() + static_cast<std::ptrdiff_t>(head), seen.begin() + static_cast<std::ptrdiff_t>(oldEnd));
  seen.insert(seen.begin() + static_cast<std::ptrdiff_t>(head), now.begin() + static_cast<std::ptrdiff_t>(head),
              now.end() - static_cast<std::ptrdiff_t>(tail));
}

bool GoToFirstError(Editor& e) {
  const std::vector<size_t> lines = MarkedLines(e);
  if (lines.empty()) return false;
  // The list's first error, where the student reads from.
  for (const ErrorMark& m : e.Marks.Marks) {
    if (m.Line >= 1 && m.Line <= LineCount(e)) {
      GoToLine(e, m.Line);
      return true;
    }
  }
  return false;
}

bool GoToNextError(Editor& e) {
  const std::vector<size_t> lines = MarkedLines(e);
  if (lines.empty()) return false;
  const auto next = std::upper_bound(lines.begin(), lines.end(), e.State.CurrentLineNo);
  GoToLine(e, next == lines.end() ? lines.front() : *next);
  return true;
}

bool GoToPreviousError(Editor& e) {
  const std::vector<size_t> lines = MarkedLines(e);
  if (lines.empty()) return false;
  const auto at = std::lower_bound(lines.begin(), lines.end(), e.State.CurrentLineNo);
  GoToLine(e, at == lines.begin() ? lines.back() : *(at - 1));
  return true;
}

const ErrorMark* MarkOnLine(const Editor& e, size_t line) {
  for (const ErrorMark& m : e.Marks.Marks) {
    if (m.Line == line && line != 0) return &m;
  }
  return nullptr;
}

std::string CurrentErrorText(const Editor& e) {
  const size_t line = e.State.CurrentLineNo;
  const ErrorMark* m = MarkOnLine(e, line);
  if (m == nullptr || line > LineCount(e)) return {};
  return assembler::DiagnoseLine(e.Text.Lines[line - 1], m->Entry.Code, m->Entry.FirstLine).Text;
}

bool DrawErrorMarks(const program::Program& p, const Editor& e) {
  if (!e.Marks.Active()) return false;
  for (int row = kFirstTextRow; row <= kLastTextRow; ++row) {
    const bool marked = MarkOnLine(e, e.State.TopLine + static_cast<size_t>(row - kFirstTextRow)) != nullptr;
    platform::GotoXY(1, row);
    if (marked) platform::TextColor(platform::kLightRed);
    platform::WriteChar(marked ? kErrorPointer : kFrameVertical);
    platform::NormalVideo();
  }
  WritePadded("", kWholeRowWidth);
  DrawKeyLegend(p);
  const std::string text = platform::Cp437(CurrentErrorText(e));
  if (text.empty()) return false;
  // Over the key names; a copy too long for them takes the position's place as well.
  platform::HighVideo();
  WritePadded(text, text.size() <= kKeyNamesWidth ? kKeyNamesWidth : kWholeRowWidth);
  platform::NormalVideo();
  return text.size() > kKeyNamesWidth;
}

bool TakeErrorKey(const program::Program& p, Editor& e, uint8_t scanCode) {
  switch (scanCode) {
    case platform::scan::kF4: GoToNextError(e); return true;
    case platform::scan::kShiftF4: GoToPreviousError(e); return true;
    case platform::scan::kF5:
      if (e.Marks.Active()) {
        const toolkit::ScreenSnapshot saved = toolkit::SaveScreen();
        ShowErrorList(p, e.Marks.List);
        saved.Restore();
        platform::NormalVideo();
      }
      return true;
    default: return false;
  }
}

}  // namespace editor
