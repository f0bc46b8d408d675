// The text buffer and its keys: loading, the cursor column rules, scrolling, paging,
// deleting and splitting lines, Tab alignment and the characters typing accepts.
#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "editor/paste.h"
#include "editor/text_buffer.h"
#include "platform/model/console.h"
#include "tests/doubles/fault_plan.h"
#include "platform/system/files.h"
#include "tests/doubles/headless.h"
#include "tests/platform/test_dir.h"

namespace {

using editor::Editor;

// One key as the loop hands it over: a character, or the scan code of an extended key.
struct Key {
  uint8_t code;
  // Selects which table code belongs to. The two ranges overlap: 59 with extended set is F1, and
  // 59 without it is the character ";", so both members must travel together to DispatchKey.
  bool extended;
};
Key C(uint8_t c) { return {c, false}; }
Key X(uint8_t scan) { return {scan, true}; }
// The cast to uint8_t keeps bytes above 127, such as code page 437 letters, as codes 128 to 255
// where plain char is signed.
std::vector<Key> Typed(const std::string& s) {
  std::vector<Key> keys;
  for (char c : s) keys.push_back(C(static_cast<uint8_t>(c)));
  return keys;
}
std::vector<Key> Repeat(Key k, int n) { return std::vector<Key>(static_cast<size_t>(n), k); }
// Takes the left side by value so that sums can be chained while building a key sequence. A bare
// braced list cannot stand beside +, which is why the tables spell out std::vector<Key>{...}.
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

namespace scan = platform::scan;

// Numbering starts at 1 to match CurrentLineNo and TopLine, so "linea N" is the text of line N and
// sits at index N - 1. A wrong line on screen therefore shows its own number.
std::vector<std::string> Numbered(size_t n) {
  std::vector<std::string> lines;
  for (size_t i = 1; i <= n; ++i) lines.push_back("linea " + std::to_string(i));
  return lines;
}

// An editor on `lines` with line `current` on screen below top line `top`, drawn.
Editor Make(std::vector<std::string> lines, size_t current = 1, size_t top = 1, int column = 2) {
  // The cursor row is derived, not passed: current 23 with top 2 gives 23 - 2 + 2 = row 23. The
  // subtraction is unsigned, so callers must give a current line that is not above top, and at
  // most 21 below it to stay on the 22 text rows.
  Editor e;
  e.Text.Lines = std::move(lines);
  e.State.CurrentLineNo = current;
  e.State.TopLine = top;
  e.State.CursorRow = static_cast<int>(current - top) + editor::kFirstTextRow;
  e.State.CursorColumn = column;
  // Draws once here so that a test which presses no key, or only ignored ones, still finds the
  // console in step with the state.
  editor::RenderWindow(e);
  return e;
}

// Each key, then the window drawn as the editor's loop draws it before the next key.
void Press(Editor& e, const std::vector<Key>& keys) {
  // DispatchKey only changes the text and the state; without the draw after it, ExpectConsistent
  // would compare the new text with the old screen. The command that DispatchKey returns is
  // dropped, so tests of F1, F2, F3 and Esc call it directly.
  for (Key k : keys) {
    editor::DispatchKey(e, k.code, k.extended);
    editor::RenderWindow(e);
  }
}

// What must hold after every key, whatever the text.
void ExpectConsistent(const Editor& e, const std::string& where) {
  SCOPED_TRACE(where);
  const auto& s = e.State;
  // These three are ASSERT because the checks below index Lines with CurrentLineNo - 1. An ASSERT
  // leaves only this function, not the calling test, so a loop that must stop has to ask for the
  // failure itself.
  ASSERT_GE(e.Text.Lines.size(), 1u);
  ASSERT_GE(s.CurrentLineNo, 1u);
  ASSERT_LE(s.CurrentLineNo, e.Text.Lines.size());
  EXPECT_EQ(static_cast<size_t>(s.CursorRow), s.CurrentLineNo - s.TopLine + 2);
  EXPECT_GE(s.CursorRow, 2);
  EXPECT_LE(s.CursorRow, 23);
  EXPECT_GE(s.CursorColumn, 2);
  // Character number n of a line stands in column n + 1, so column 78 is the 77th and last
  // character a line can hold.
  EXPECT_LE(s.CursorColumn, 78);
  // The cursor may rest on a character or just after the last one: a line of 5 characters allows
  // columns 2 to 7. For a full line this would allow 79, and the limit of 78 above is the one that
  // counts.
  EXPECT_LE(static_cast<size_t>(s.CursorColumn - 1), e.Text.Lines[s.CurrentLineNo - 1].size() + 1);
  for (const std::string& line : e.Text.Lines) EXPECT_LE(line.size(), 77u);
  // The hardware cursor is placed by RenderWindow, so this also fails when a caller forgot to draw
  // after its last key.
  EXPECT_EQ(platform::Console().cursorColumn, s.CursorColumn);
  EXPECT_EQ(platform::Console().cursorRow, s.CursorRow);
  // The window shows lines TopLine.. on rows 2..23, blanks below the last line.
  for (int row = 2; row <= 23; ++row) {
    // Row 2 shows TopLine and row 23 shows TopLine + 21. When the text ends earlier, n passes the
    // number of lines and the row must be blank.
    const size_t n = s.TopLine + static_cast<size_t>(row - 2);
    std::string want = n <= e.Text.Lines.size() ? e.Text.Lines[n - 1] : "";
    // Padding to the full width makes the comparison catch leftovers of a longer line drawn there
    // before.
    want.resize(77, ' ');
    // RowBytes starts at column 1, so index 1 is column 2. The 77 bytes from there are the text
    // area, and the frame columns on both sides stay out of the comparison.
    EXPECT_EQ(platform::RowBytes(row).substr(1, 77), want) << "row " << row;
  }
}

class TextBuffer : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetConsole();
    platform::UseHeadless();
    // A fault plan lives outside the fixture, so it is cleared on both sides of a test: a plan
    // left armed would make the file operations of some later test fail.
    platform::ClearFaults();
  }
  void TearDown() override { platform::ClearFaults(); }
  testing_support::ScratchDir dir;
};

// ---- loading ----

TEST_F(TextBuffer, LoadingCutsLinesAndAcceptsEveryLineEnd) {
  // A line end closes a line and does not open another, so "ab\r\ncd" and "ab\r\ncd\r\n" load
  // alike, while an empty file still gives one empty line because the buffer needs a current line.
  // The literal after \x1A is split in two, since "\x1Ac" would be read as one longer hex escape.
  const std::string long100(100, 'x');
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"empty file", "", {""}},
      {"one blank line", "\r\n", {""}},
      {"last line without end", "ab\r\ncd", {"ab", "cd"}},
      {"last line with end", "ab\r\ncd\r\n", {"ab", "cd"}},
      {"lone CR and lone LF", "a\rb\nc\r\nd", {"a", "b", "c", "d"}},
      {"empty lines kept", "a\r\n\r\n\r\nb", {"a", "", "", "b"}},
      {"cut to 77", long100 + "\r\nz", {std::string(77, 'x'), "z"}},
      {"Ctrl-Z ends the text", "a\r\nb\x1A" "c\r\n", {"a", "b"}},
      {"code page 437 bytes kept as stored", "A\x82\xA4 \r\n", {"A\x82\xA4 "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::WriteBytes(dir / "P.TRK", c.bytes);
    editor::TextBuffer text;
    ASSERT_EQ(editor::ReadText(dir / "P.TRK", text), platform::kIoOk);
    EXPECT_EQ(text.Lines, c.lines);
    // Loading leaves the flag down even where lines were cut or text after Ctrl-Z was left out.
    // That difference from the file is told through LoadReport instead.
    EXPECT_FALSE(text.Modified);
  }
}

TEST_F(TextBuffer, LoadingTellsWhatTheBufferHoldsOtherwiseThanTheFile) {
  // Lengths 78 and 300 show that a long line counts once, however far it goes over 77. The control
  // byte case passes its length to std::string because a plain literal would end at the NUL inside
  // it; its third line holds two control bytes and still counts once.
  const std::string long78(78, 'l'), long300(300, 'm');
  const struct {
    const char* name;
    std::string bytes;
    // CtrlZLine is the last line kept in the buffer, not the line the Ctrl-Z would have begun: in
    // "a", "b", Ctrl-Z, "c", "d", "e" it is 2, with 3 lines after it. It stays 0 when only line
    // ends or more Ctrl-Z bytes follow, as then nothing is lost.
    size_t longLines, controlLines, ctrlZLine;
    uint64_t afterCtrlZ;
  } cases[] = {
      {"a clean text, 127 included", " LD /X\r\n\x7F" "abc\r\n" + std::string(77, 'x'), 0, 0, 0, 0},
      {"lines over 77", long78 + "\r\nok\n" + long300, 2, 0, 0, 0},
      {"control bytes", std::string("a\0b\r\nc\x1b[2J\r\nd\x01\x1f\r\n", 15), 0, 3, 0, 0},
      {"control bytes past 77 go with the cut", std::string(77, 'x') + "\x01", 1, 0, 0, 0},
      {"Ctrl-Z at the end is the end", "a\r\nb\r\n\x1A", 0, 0, 0, 0},
      {"Ctrl-Z and line ends after it", "a\x1A\r\n\x1A\n", 0, 0, 0, 0},
      {"lines after a Ctrl-Z", "a\r\nb\r\n\x1A" "c\r\nd\r\ne", 0, 0, 2, 3},
      {"a Ctrl-Z inside a line", "a\r\nb\x1A" "c\rd\n", 0, 0, 2, 2},
      {"everything at once", long78 + "\r\n\x02\r\n\x1A" "z", 1, 1, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::WriteBytes(dir / "P.TRK", c.bytes);
    editor::TextBuffer text, plain;
    editor::LoadReport report;
    ASSERT_EQ(editor::ReadText(dir / "P.TRK", text, &report), platform::kIoOk);
    // Reads the same file again without the optional report, so that the two buffers can be
    // compared.
    ASSERT_EQ(editor::ReadText(dir / "P.TRK", plain), platform::kIoOk);
    EXPECT_EQ(text.Lines, plain.Lines) << "the report changes nothing of the text";
    EXPECT_EQ(report.LongLines, c.longLines);
    EXPECT_EQ(report.ControlLines, c.controlLines);
    EXPECT_EQ(report.CtrlZLine, c.ctrlZLine);
    EXPECT_EQ(report.LinesAfterCtrlZ, c.afterCtrlZ);
    // CtrlZLine is left out of the sum because it is a position and not a count. In these cases it
    // is nonzero exactly when LinesAfterCtrlZ is.
    EXPECT_EQ(report.Any(), c.longLines + c.controlLines + c.afterCtrlZ > 0);
    EXPECT_FALSE(report.Converted());
    for (const std::string& line : text.Lines) EXPECT_LE(line.size(), 77u);
    EXPECT_EQ(testing_support::ReadBytes(dir / "P.TRK"), c.bytes) << "the file is only read";
  }
}

TEST_F(TextBuffer, OpenViewStartsAtLineOneAndDrawsTheWindow) {
  std::string bytes;
  for (const auto& l : Numbered(30)) bytes += l + "\r\n";
  testing_support::WriteBytes(dir / "P.TRK", bytes);
  Editor e;
  // The state starts from values that are wrong for a new text, so the checks below prove that
  // OpenView sets them and does not merely leave defaults alone.
  e.State.CurrentLineNo = 9;
  e.State.CursorColumn = 40;
  editor::OpenView(e, dir / "P.TRK");
  editor::RenderWindow(e);
  EXPECT_EQ(e.State.CurrentLineNo, 1u);
  EXPECT_EQ(e.State.TopLine, 1u);
  EXPECT_EQ(e.State.CursorColumn, 2);
  EXPECT_EQ(e.State.CursorRow, 2);
  EXPECT_EQ(platform::CellsText(2, 2, 9), "linea 1  ");
  EXPECT_EQ(platform::CellsText(2, 23, 9), "linea 22 ");
  ExpectConsistent(e, "open");
}

TEST_F(TextBuffer, ReadFailuresGiveTheirCode) {
  editor::TextBuffer text;
  EXPECT_EQ(editor::ReadText(dir / "NADA.TRK", text), platform::kIoFileNotFound);
  EXPECT_EQ(editor::ReadText(dir / "no/P.TRK", text), platform::kIoFileNotFound);
  testing_support::WriteBytes(dir / "P.TRK", "a\r\nb\r\nc\r\n");
  // Open, three lines, close: each may fail.
  for (uint64_t op = 1; op <= 5; ++op) {
    platform::SetFaultPlan({op, platform::FaultKind::Errno, EIO, false});
    EXPECT_NE(editor::ReadText(dir / "P.TRK", text), platform::kIoOk) << op;
    EXPECT_TRUE(platform::FaultTriggered()) << op;
    // A failed read leaves no partial text, even when only the close failed. A caller can thus not
    // mistake the first lines for the whole file.
    EXPECT_TRUE(text.Lines.empty()) << op;
  }
  // A plan for a sixth operation is not reached, which proves that the file takes exactly five and
  // that the loop above has covered them all. If ReadText gains an operation, this is the check
  // that tells.
  platform::SetFaultPlan({6, platform::FaultKind::Errno, EIO, false});
  EXPECT_EQ(editor::ReadText(dir / "P.TRK", text), platform::kIoOk);
  EXPECT_FALSE(platform::FaultTriggered());
}

TEST_F(TextBuffer, AFailedLoadIsFatal) {
  // EXPECT_EXIT runs the block in a child process, so the exit with code 1 ends the child and not
  // the test program. The empty pattern accepts whatever is written to standard error.
  EXPECT_EXIT(
      {
        platform::HeadlessKeys("x");
        Editor e;
        editor::LoadText(e, dir / "NADA.TRK");
      },
      ::testing::ExitedWithCode(1), "");
}

// ---- the cursor and the window ----

struct MoveCase {
  const char* name;
  std::vector<std::string> lines;
  // One-based. Current minus top must be from 0 to 21, since Make turns it into the starting row.
  size_t current, top;
  int column;
  std::vector<Key> keys;
  size_t wantLine, wantTop;
  // The row follows from the other two numbers as wantLine - wantTop + 2. It is written out so
  // that a wrong window and a wrong cursor row show as separate failures.
  int wantColumn, wantRow;
};

TEST_F(TextBuffer, CursorAndWindowFollowTheKeys) {
  const std::vector<std::string> ten = {std::string(10, 'a'), std::string(10, 'b'),
                                        std::string(11, 'c'), std::string(5, 'd')};
  const std::vector<std::string> full = {std::string(77, 'f'), ""};
  const MoveCase cases[] = {
      {"End after the last character", ten, 1, 1, 2, {X(scan::kEnd)}, 1, 1, 12, 2},
      {"End on a full line stays on its last character", full, 1, 1, 2, {X(scan::kEnd)}, 1, 1, 78, 2},
      {"Down onto a line with no character there", ten, 1, 1, 2, {X(scan::kEnd), X(scan::kDown)}, 2, 1, 2, 3},
      {"Down onto a longer line keeps the column", ten, 2, 1, 12, {X(scan::kDown)}, 3, 1, 12, 4},
      {"Down keeps a column that has a character", ten, 1, 1, 6, {X(scan::kDown), X(scan::kDown)}, 3, 1, 6, 4},
      {"Up on line 1 after its end goes to column 2", ten, 1, 1, 12, {X(scan::kUp)}, 1, 1, 2, 2},
      {"Up on line 1 on a character keeps it", ten, 1, 1, 5, {X(scan::kUp)}, 1, 1, 5, 2},
      {"Down on the last line after its end", ten, 4, 1, 7, {X(scan::kDown)}, 4, 1, 2, 5},
      {"Left stops at column 2", ten, 1, 1, 3, Repeat(X(scan::kLeft), 3), 1, 1, 2, 2},
      {"Right stops just after the end", ten, 4, 1, 2, Repeat(X(scan::kRight), 9), 4, 1, 7, 5},
      {"Right stops at column 78", full, 1, 1, 70, Repeat(X(scan::kRight), 20), 1, 1, 78, 2},
      {"Home", ten, 3, 1, 9, {X(scan::kHome)}, 3, 1, 2, 4},
      {"Down from row 23 scrolls one line", Numbered(30), 22, 1, 2, {X(scan::kDown)}, 23, 2, 2, 23},
      {"Up from row 2 scrolls one line", Numbered(30), 5, 5, 2, {X(scan::kUp)}, 4, 4, 2, 2},
      {"Up inside the window does not scroll", Numbered(30), 7, 5, 2, {X(scan::kUp)}, 6, 5, 2, 3},
      {"PgDn from line 1 of 100", Numbered(100), 1, 1, 2, {X(scan::kPgDn)}, 23, 2, 2, 23},
      {"a second PgDn", Numbered(100), 1, 1, 2, Repeat(X(scan::kPgDn), 2), 45, 24, 2, 23},
      {"PgDn near the end makes the last line current", Numbered(30), 10, 1, 2, {X(scan::kPgDn)}, 30, 9, 2, 23},
      {"PgDn on a short text", Numbered(10), 3, 1, 2, {X(scan::kPgDn)}, 10, 1, 2, 11},
      {"PgDn on exactly 22 lines", Numbered(22), 1, 1, 2, {X(scan::kPgDn)}, 22, 1, 2, 23},
      {"PgDn fits the column", ten, 1, 1, 12, {X(scan::kPgDn)}, 4, 1, 2, 5},
      {"PgUp from line 30", Numbered(30), 30, 9, 2, {X(scan::kPgUp)}, 8, 8, 2, 2},
      {"PgUp from line 22 goes to line 1", Numbered(30), 22, 1, 2, {X(scan::kPgUp)}, 1, 1, 2, 2},
      {"PgUp from line 23", Numbered(30), 23, 2, 2, {X(scan::kPgUp)}, 1, 1, 2, 2},
      {"ignored extended keys", ten, 2, 1, 5, {X(scan::kIns), X(scan::kF4), X(scan::kF9)}, 2, 1, 5, 3},
  };
  for (const MoveCase& c : cases) {
    Editor e = Make(c.lines, c.current, c.top, c.column);
    const std::vector<std::string> before = e.Text.Lines;
    Press(e, c.keys);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(e.State.CurrentLineNo, c.wantLine);
    EXPECT_EQ(e.State.TopLine, c.wantTop);
    EXPECT_EQ(e.State.CursorColumn, c.wantColumn);
    EXPECT_EQ(e.State.CursorRow, c.wantRow);
    // The copy taken before the keys guards against a movement that pads or trims a line on its
    // way, which the cursor checks alone would not show.
    EXPECT_EQ(e.Text.Lines, before) << "moving changes no text";
    EXPECT_FALSE(e.Text.Modified);
    ExpectConsistent(e, c.name);
  }
}

// ---- changing the text ----

struct EditCase {
  const char* name;
  std::vector<std::string> lines;
  size_t current, top;
  int column;
  std::vector<Key> keys;
  std::vector<std::string> wantLines;
  size_t wantLine, wantTop;
  int wantColumn, wantRow;
};

TEST_F(TextBuffer, EditingKeysChangeTheTextAsTheyShould) {
  std::vector<std::string> twentyFive = Numbered(25);
  std::vector<std::string> twentyFour = Numbered(24);
  std::vector<std::string> thirty = Numbered(30);
  std::vector<std::string> thirtyWithout15 = thirty;
  thirtyWithout15.erase(thirtyWithout15.begin() + 14);
  std::vector<std::string> afterEnterOnRow23 = thirty;
  afterEnterOnRow23.insert(afterEnterOnRow23.begin() + 22, "");
  const std::string a77(77, 'a');
  // Column 78 has two meanings on a full line: it is the 77th character and also the place after
  // it. Enter there adds an empty line and keeps all 77, and Backspace deletes the 77th. One
  // column earlier, Enter splits at index 75 and leaves 75 and 2 characters. Del on the last line
  // keeps the cursor on row 23 only if a line above can scroll in: 25 with top 4 becomes 24 with
  // top 3, but 22 with top 1 becomes 21 on row 22.
  const EditCase cases[] = {
      {"typing into an empty line", {""}, 1, 1, 2, Typed("LD /X"), {"LD /X"}, 1, 1, 7, 2},
      {"typing inserts at the cursor", {"LD X"}, 1, 1, 5, Typed("/"), {"LD /X"}, 1, 1, 6, 2},
      {"77 characters fill a line, the 78th is ignored", {""}, 1, 1, 2, Typed(a77 + "b"), {a77}, 1, 1, 78, 2},
      {"typing at column 78", {std::string(76, 'a')}, 1, 1, 78, Typed("z"), {std::string(76, 'a') + "z"}, 1, 1, 78, 2},
      {"typing into a full line does nothing", {a77}, 1, 1, 10, Typed("zz"), {a77}, 1, 1, 10, 2},
      {"accepted codes 32, 127, 128 and 175", {""}, 1, 1, 2, {C(32), C(127), C(128), C(175)},
       {std::string("\x20\x7F\x80\xAF")}, 1, 1, 6, 2},
      {"ignored codes, Ctrl-J among them", {"x"}, 1, 1, 2, {C(1), C(10), C(31), C(176), C(200), C(255), C(0)},
       {"x"}, 1, 1, 2, 2},
      {"Enter at column 2 moves the line down", {"uno", "dos"}, 1, 1, 2, {C(13)}, {"", "uno", "dos"}, 2, 1, 2, 3},
      {"Enter in the middle splits", {"abcdef"}, 1, 1, 5, {C(13)}, {"abc", "def"}, 2, 1, 2, 3},
      {"Enter after the end adds an empty line", {"abc", "z"}, 1, 1, 5, {C(13)}, {"abc", "", "z"}, 2, 1, 2, 3},
      {"Enter after 77 typed characters keeps all 77", {"", "z"}, 1, 1, 2, Typed(a77) + std::vector<Key>{C(13)} + Typed("b"),
       {a77, "b", "z"}, 2, 1, 3, 3},
      {"End then Enter on a full line", {a77}, 1, 1, 2, {X(scan::kEnd), C(13)}, {a77, ""}, 2, 1, 2, 3},
      {"Enter inside a full line splits it there", {a77}, 1, 1, 77, {C(13)},
       {std::string(75, 'a'), "aa"}, 2, 1, 2, 3},
      {"Enter on row 23 scrolls", thirty, 23, 2, 2, {C(13)}, afterEnterOnRow23, 24, 3, 2, 23},
      {"Del on the first line", {"uno", "dos", "tres"}, 1, 1, 4, {X(scan::kDel)}, {"dos", "tres"}, 1, 1, 2, 2},
      {"Del in the middle", {"uno", "dos", "tres"}, 2, 1, 3, {X(scan::kDel)}, {"uno", "tres"}, 2, 1, 2, 3},
      {"Del in the middle of a scrolled text", thirty, 15, 10, 2, {X(scan::kDel)}, thirtyWithout15, 15, 10, 2, 7},
      {"Del on the last line inside the window", {"uno", "dos", "tres"}, 3, 1, 2, {X(scan::kDel)}, {"uno", "dos"}, 2, 1, 2, 3},
      {"Del on the last line on row 23 of 25", twentyFive, 25, 4, 2, {X(scan::kDel)}, twentyFour, 24, 3, 2, 23},
      {"Del on the last line on row 23 of 22", Numbered(22), 22, 1, 2, {X(scan::kDel)}, Numbered(21), 21, 1, 2, 22},
      {"Del on the last line on row 2", thirty, 30, 30, 5, {X(scan::kDel)}, Numbered(29), 29, 29, 2, 2},
      {"Del on the only line keeps its text", {"solo"}, 1, 1, 3, {X(scan::kDel)}, {"solo"}, 1, 1, 3, 2},
      {"Backspace deletes left of the cursor", {"abcd"}, 1, 1, 4, {C(8)}, {"acd"}, 1, 1, 3, 2},
      {"Backspace at the end", {"abcd"}, 1, 1, 6, {C(8), C(8)}, {"ab"}, 1, 1, 4, 2},
      {"Backspace on the 77th character", {a77}, 1, 1, 78, {C(8)}, {std::string(76, 'a')}, 1, 1, 77, 2},
      {"Backspace at column 2 of a line with text", {"ab", "cd"}, 2, 1, 2, {C(8)}, {"ab", "cd"}, 2, 1, 2, 3},
      {"Backspace on an empty middle line", {"ab", "", "cd"}, 2, 1, 2, {C(8)}, {"ab", "cd"}, 2, 1, 2, 3},
      {"Backspace on an empty first line", {"", "cd"}, 1, 1, 2, {C(8)}, {"cd"}, 1, 1, 2, 2},
      {"Backspace on an empty last line", {"ab", "cd", ""}, 3, 1, 2, {C(8)}, {"ab", "cd"}, 2, 1, 2, 3},
      {"Backspace on the only, empty line", {""}, 1, 1, 2, {C(8)}, {""}, 1, 1, 2, 2},
  };
  for (const EditCase& c : cases) {
    Editor e = Make(c.lines, c.current, c.top, c.column);
    Press(e, c.keys);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(e.Text.Lines, c.wantLines);
    EXPECT_EQ(e.State.CurrentLineNo, c.wantLine);
    EXPECT_EQ(e.State.TopLine, c.wantTop);
    EXPECT_EQ(e.State.CursorColumn, c.wantColumn);
    EXPECT_EQ(e.State.CursorRow, c.wantRow);
    // The flag must agree with a real difference in the text, so an ignored key, a 78th character
    // or Del on the only line must leave it down.
    EXPECT_EQ(e.Text.Modified, e.Text.Lines != c.lines);
    ExpectConsistent(e, c.name);
  }
}

TEST_F(TextBuffer, TabAlignsUnderTheLineAbove) {
  // A line above made only of blanks has no word to stop at, so the limit of the line itself
  // decides: from column 2 the cursor goes to 78, which takes 76 blanks and leaves room for one
  // more character.
  const std::string blanks77(77, ' ');
  // Tab moves the cursor to the start of the next word above and adds as many blanks as it moved
  // columns, at the end of the line and not at the cursor. With "INICIO  CLR" above and "INI" at
  // column 5, CLR begins at column 10, so 5 blanks go after INI. The 77 limit shortens both: a
  // line of 72 takes 5 blanks and the cursor moves 5, from 2 to 7.
  const EditCase cases[] = {
      {"to the next word above", {"ABCD  WORD", "ABCD"}, 2, 1, 6, {C(9)}, {"ABCD  WORD", "ABCD  "}, 2, 1, 8, 3},
      {"under a word, to the start of the next", {"ABCD  WORD", "ABCD"}, 2, 1, 2, {C(9)},
       {"ABCD  WORD", "ABCD      "}, 2, 1, 8, 3},
      {"under INICIO  CLR from column 1 lands under CLR", {"INICIO  CLR", ""}, 2, 1, 2, {C(9)},
       {"INICIO  CLR", "        "}, 2, 1, 10, 3},
      {"from inside a word, over its rest", {"INICIO  CLR", "INI"}, 2, 1, 5, {C(9)},
       {"INICIO  CLR", "INI     "}, 2, 1, 10, 3},
      {"a second Tab goes on to the following word", {"X     LD /A ;c", ""}, 2, 1, 2, {C(9), C(9), C(9)},
       {"X     LD /A ;c", std::string(12, ' ')}, 2, 1, 14, 3},
      {"under the last word nothing happens", {"INICIO  CLR", "INICIO  "}, 2, 1, 10, {C(9)},
       {"INICIO  CLR", "INICIO  "}, 2, 1, 10, 3},
      {"under the last word's end nothing happens", {"INICIO  CLR", ""}, 2, 1, 2, {C(9), C(9)},
       {"INICIO  CLR", "        "}, 2, 1, 10, 3},
      {"a word before trailing blanks goes past them", {"AB  ", ""}, 2, 1, 2, {C(9)}, {"AB  ", "    "}, 2, 1, 6, 3},
      {"a TAB above is part of a word", {"A\tB C", ""}, 2, 1, 2, {C(9)}, {"A\tB C", "    "}, 2, 1, 6, 3},
      {"over a word it stops at 77 characters", {std::string(70, 'W') + "  X", std::string(72, 'a')}, 2, 1, 2,
       {C(9)}, {std::string(70, 'W') + "  X", std::string(72, 'a') + "     "}, 2, 1, 7, 3},
      {"inside the line, blanks go to its end", {"AB    WORD", "ABCDEFGH"}, 2, 1, 4, {C(9)},
       {"AB    WORD", "ABCDEFGH    "}, 2, 1, 8, 3},
      {"past the end of the line above it stops", {"AB  ", "AB"}, 2, 1, 4, {C(9)}, {"AB  ", "AB  "}, 2, 1, 6, 3},
      {"on line 1 nothing happens", {"    ", "X"}, 1, 1, 2, {C(9)}, {"    ", "X"}, 1, 1, 2, 2},
      {"stops at column 78", {blanks77, ""}, 2, 1, 2, {C(9)}, {blanks77, std::string(76, ' ')}, 2, 1, 78, 3},
      {"never makes a line longer than 77", {blanks77, "abc"}, 2, 1, 2, {C(9)},
       {blanks77, "abc" + std::string(74, ' ')}, 2, 1, 76, 3},
      {"then typing stays within 77", {blanks77, ""}, 2, 1, 2, {C(9), C('x'), C('y')},
       {blanks77, std::string(76, ' ') + "x"}, 2, 1, 78, 3},
  };
  for (const EditCase& c : cases) {
    Editor e = Make(c.lines, c.current, c.top, c.column);
    Press(e, c.keys);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(e.Text.Lines, c.wantLines);
    EXPECT_EQ(e.State.CursorColumn, c.wantColumn);
    EXPECT_EQ(e.State.CursorRow, c.wantRow);
    ExpectConsistent(e, c.name);
  }
}

TEST_F(TextBuffer, WindowRowsShowSeventySevenCharactersThenBlanks) {
  Editor e = Make({std::string(77, 'q'), "corta", ""}, 2);
  EXPECT_EQ(platform::RowBytes(2).substr(1, 77), std::string(77, 'q'));
  // Columns 1 and 79 lie just outside the 77 text columns and must stay as they were, even beside
  // a full line.
  EXPECT_EQ(platform::CharAt(1, 2), ' ');
  EXPECT_EQ(platform::CharAt(79, 2), ' ');
  EXPECT_EQ(platform::RowBytes(3).substr(1, 77), "corta" + std::string(72, ' '));
  EXPECT_EQ(platform::RowBytes(23).substr(1, 77), std::string(77, ' '));
  // Key operations draw nothing; the render step draws every row from the text, over
  // whatever the page held, and leaves the frame alone.
  platform::GotoXY(2, 2);
  // Writes over the first five text cells behind the editor's back. This makes it visible which
  // step repaints row 2, a row whose text does not change.
  platform::Write("XXXXX");
  editor::InsertChar(e, 'z');
  EXPECT_EQ(platform::RowBytes(3).substr(1, 7), "corta  ");
  // Row 2 still shows the five X and then the line's sixth q, so InsertChar has touched neither
  // its own row nor another one.
  EXPECT_EQ(platform::RowBytes(2).substr(1, 6), "XXXXXq");
  editor::RenderWindow(e);
  EXPECT_EQ(platform::RowBytes(3).substr(1, 7), "zcorta ");
  EXPECT_EQ(platform::RowBytes(2).substr(1, 6), "qqqqqq");
  EXPECT_EQ(platform::CharAt(1, 3), ' ');
  EXPECT_EQ(platform::Console().cursorColumn, 3);
  EXPECT_EQ(platform::Console().cursorRow, 3);
}

// Text bigger than any 16-bit count: the numbers go on and the window still follows.
TEST_F(TextBuffer, MoreThan65535LinesEditCorrectly) {
  Editor e = Make(Numbered(70000));
  // 3200 pages of 22 lines are 70400, more than the text has, so the last presses also test that
  // PgDn stays at the end. Drawing is left out of the loop because key operations do not need it.
  for (int i = 0; i < 3200; ++i) editor::DispatchKey(e, scan::kPgDn, true);
  EXPECT_EQ(e.State.CurrentLineNo, 70000u);
  // The last line sits on row 23, so the top is 70000 - 21 = 69979.
  EXPECT_EQ(e.State.TopLine, 69979u);
  editor::RenderWindow(e);
  EXPECT_EQ(platform::CellsText(2, 23, 11), "linea 70000");
  Press(e, std::vector<Key>{X(scan::kEnd), C(13)} + Typed("fin") + Repeat(X(scan::kUp), 22) + Typed("!"));
  EXPECT_EQ(e.Text.Lines.size(), 70001u);
  EXPECT_EQ(e.Text.Lines[70000], "fin");
  EXPECT_EQ(e.Text.Lines[69978], "lin!ea 69979");
  EXPECT_EQ(e.State.CurrentLineNo, 69979u);
  EXPECT_EQ(e.State.TopLine, 69979u);
  ExpectConsistent(e, "far down");
  for (int i = 0; i < 3200; ++i) editor::DispatchKey(e, scan::kPgUp, true);
  EXPECT_EQ(e.State.CurrentLineNo, 1u);
  Press(e, {X(scan::kDel)});
  EXPECT_EQ(e.Text.Lines.size(), 70000u);
  EXPECT_EQ(e.Text.Lines[0], "linea 2");
  ExpectConsistent(e, "back at the top");
}

// Any sequence of keys on any text keeps the cursor, the window and the screen in step.
TEST_F(TextBuffer, RandomKeysKeepEverythingConsistent) {
  // The seed is fixed, so a failure comes back with the same run and step numbers that its trace
  // names.
  std::mt19937 rng(20240611);
  const Key keys[] = {X(scan::kUp),   X(scan::kDown), X(scan::kLeft), X(scan::kRight), X(scan::kPgUp),
                      X(scan::kPgDn), X(scan::kHome), X(scan::kEnd),  X(scan::kDel),   C(8),
                      C(9),           C(13),          C(' '),         C('a'),          C(0xA4)};
  for (int run = 0; run < 40; ++run) {
    std::vector<std::string> lines;
    // From 1 to 60 lines gives texts both shorter and longer than the 22 rows, so scrolling and
    // blank rows below the text are both met.
    const size_t n = 1 + rng() % 60;
    for (size_t i = 0; i < n; ++i) {
      std::string line;
      // The remainder of 78 gives lengths 0 to 77, including empty and full lines. About a third
      // of the characters are blanks, which gives Tab words to stop at.
      const size_t len = rng() % 78;
      for (size_t j = 0; j < len; ++j) line += (rng() % 3 == 0) ? ' ' : 'w';
      lines.push_back(line);
    }
    Editor e = Make(lines);
    for (int step = 0; step < 400; ++step) {
      const Key k = keys[rng() % std::size(keys)];
      editor::DispatchKey(e, k.code, k.extended);
      editor::RenderWindow(e);
      ExpectConsistent(e, "run " + std::to_string(run) + " step " + std::to_string(step));
      // Stops at the first bad step. Later steps would start from a broken state and bury the
      // useful message, and a fatal failure inside ExpectConsistent does not leave this loop by
      // itself.
      if (HasFatalFailure() || HasNonfatalFailure()) return;
    }
  }
}

TEST_F(TextBuffer, CommandKeysAreHandedBack) {
  Editor e = Make({"abc"});
  // DispatchKey does not print, save, assemble or leave; it names the command and the caller acts
  // on it. The text stays untouched, as the last check shows.
  EXPECT_EQ(editor::DispatchKey(e, scan::kF1, true), editor::Command::Print);
  EXPECT_EQ(editor::DispatchKey(e, scan::kF2, true), editor::Command::Save);
  EXPECT_EQ(editor::DispatchKey(e, scan::kF3, true), editor::Command::Assemble);
  EXPECT_EQ(editor::DispatchKey(e, 27, false), editor::Command::Leave);
  // The same codes as characters are text: 59 is ";", 61 "=".
  EXPECT_EQ(editor::DispatchKey(e, 59, false), editor::Command::None);
  EXPECT_EQ(editor::DispatchKey(e, 61, false), editor::Command::None);
  // The two characters went in at column 2 one after the other, the second behind the first,
  // because typing moves the cursor on.
  EXPECT_EQ(e.Text.Lines[0], ";=abc");
}

// ---- pasting ----

struct PasteCase {
  const char* name;
  std::vector<std::string> lines;
  size_t current, top;
  int column;
  std::string paste;
  std::vector<std::string> wantLines;
  size_t wantLine, wantTop;
  int wantColumn;
  // split counts the lines that came out too long, not the pieces: 200 characters become 77, 77
  // and 46 and count as 1. dropped counts characters, so a three-byte "€" adds 1.
  size_t split, dropped;
};

TEST_F(TextBuffer, APasteGoesInAsTypedTextWithItsLinesWhole) {
  // Unlike the Tab key, a pasted TAB goes to the next multiple of 8 of its own line, counting the
  // text before the cursor: after "ABC" it adds 5 blanks. In the UTF-8 case "⌂" is kept as byte
  // 7F, while a raw 7F byte is dropped along with "€", "☺", "═", 01 and FF, which makes 6.
  const std::string a77(77, 'a'), x200(200, 'x');
  const PasteCase cases[] = {
      {"TABs to multiples of 8 and every line end", {""}, 1, 1, 2, "X\tDATA\t5\r\n\tADD\t/Y\rZ\nW",
       {"X       DATA    5", "        ADD     /Y", "Z", "W"}, 4, 1, 3, 0, 0},
      {"into the middle of a line", {"abcd", "z"}, 1, 1, 4, "1\n2", {"ab1", "2cd", "z"}, 2, 1, 3, 0, 0},
      {"TAB stops count the text before the cursor", {"ABC"}, 1, 1, 5, "\tX", {"ABC     X"}, 1, 1, 11, 0, 0},
      {"a line end alone splits as Enter", {"abcd"}, 1, 1, 4, "\r\n", {"ab", "cd"}, 2, 1, 2, 0, 0},
      {"a long line split every 77", {""}, 1, 1, 2, x200,
       {std::string(77, 'x'), std::string(77, 'x'), std::string(46, 'x')}, 3, 1, 48, 1, 0},
      {"77 characters and a line end", {""}, 1, 1, 2, a77 + "\r\nb", {a77, "b"}, 2, 1, 3, 0, 0},
      {"77 characters end on the last one", {""}, 1, 1, 2, a77, {a77}, 1, 1, 78, 0, 0},
      {"text after the cursor pushed past 77", {std::string(70, 'a')}, 1, 1, 2, "bbbbbbbbbb",
       {std::string(10, 'b') + std::string(67, 'a'), "aaa"}, 1, 1, 12, 1, 0},
      {"the cursor on the piece after a full one", {"zz"}, 1, 1, 4, a77,
       {"zz" + std::string(75, 'a'), "aa"}, 2, 1, 4, 1, 0},
      {"UTF-8 as typed, the rest dropped", {""}, 1, 1, 2, "áñ⌂€☺═\x01\x7f\xff" "b",
       {"\xA0\xA4\x7F" "b"}, 1, 1, 6, 0, 6},
      {"nothing insertable changes nothing", {"ab"}, 1, 1, 3, "\x01€", {"ab"}, 1, 1, 3, 0, 2},
      {"an empty paste", {"ab"}, 1, 1, 3, "", {"ab"}, 1, 1, 3, 0, 0},
      {"the window follows to row 23", Numbered(30), 20, 1, 2, "a\nb\nc\nd\ne",
       [] {
         std::vector<std::string> l = Numbered(30);
         l[19] = "a";
         l.insert(l.begin() + 20, {"b", "c", "d", "elinea 20"});
         return l;
       }(),
       24, 3, 3, 0, 0},
  };
  for (const PasteCase& c : cases) {
    Editor e = Make(c.lines, c.current, c.top, c.column);
    const editor::PasteOutcome out = editor::InsertPaste(e, c.paste);
    // InsertPaste leaves the drawing to the caller, as the keys do, and ExpectConsistent below
    // reads the screen.
    editor::RenderWindow(e);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(e.Text.Lines, c.wantLines);
    EXPECT_EQ(e.State.CurrentLineNo, c.wantLine);
    EXPECT_EQ(e.State.TopLine, c.wantTop);
    EXPECT_EQ(e.State.CursorColumn, c.wantColumn);
    EXPECT_EQ(out.splitLines, c.split);
    EXPECT_EQ(out.droppedChars, c.dropped);
    // A paste whose characters were all dropped reports no change, so neither the flag nor the
    // caller takes it for an edit.
    EXPECT_EQ(out.changed, e.Text.Lines != c.lines);
    EXPECT_EQ(e.Text.Modified, out.changed);
    ExpectConsistent(e, c.name);
  }
}

TEST_F(TextBuffer, AThreeHundredLinePasteKeepsEveryLine) {
  std::vector<std::string> want;
  std::string paste;
  for (int i = 0; i < 300; ++i) {
    // Each thirtieth line is exactly 77 characters, "A" to "J" in turn, so a full line followed by
    // a line end is met ten times. Such a line must not count as split or leave an empty line
    // behind it.
    const std::string line = i % 30 == 0 ? std::string(77, static_cast<char>('A' + i / 30)) : "L" + std::to_string(i);
    want.push_back(line);
    // Even lines end in LF and odd ones in CR LF, so the two endings follow each other within one
    // paste.
    paste += line + (i % 2 ? "\r\n" : "\n");
  }
  want.emplace_back();
  Editor e = Make({""});
  const editor::PasteOutcome out = editor::InsertPaste(e, paste);
  EXPECT_EQ(e.Text.Lines, want);
  EXPECT_EQ(out.splitLines, 0u);
  EXPECT_EQ(e.State.CurrentLineNo, 301u);
  EXPECT_EQ(e.State.TopLine, 280u);
  editor::RenderWindow(e);
  ExpectConsistent(e, "after the paste");
}

// ---- undo and redo ----

const Key kUndo = C(editor::kKeyUndo), kRedo = C(editor::kKeyRedo);

// Compares the window as well as the cursor: the same line and column on another row means that
// undo or redo scrolled the text differently.
bool SameState(const editor::EditorState& a, const editor::EditorState& b) {
  return a.CurrentLineNo == b.CurrentLineNo && a.TopLine == b.TopLine && a.CursorColumn == b.CursorColumn &&
         a.CursorRow == b.CursorRow;
}

TEST_F(TextBuffer, UndoOfDelBringsTheLineBackWhereItWas) {
  Editor e = Make(Numbered(25), 25, 4);  // the last line on row 23
  // The moves after Del take the cursor far from the change, so the undo must restore the recorded
  // position and not just the text at the present one.
  Press(e, {X(scan::kDel), X(scan::kPgUp), X(scan::kPgUp), X(scan::kEnd)});
  EXPECT_EQ(e.Text.Lines, Numbered(24));
  Press(e, {kUndo});
  EXPECT_EQ(e.Text.Lines, Numbered(25));
  EXPECT_EQ(e.State.CurrentLineNo, 25u);
  EXPECT_EQ(e.State.TopLine, 4u);
  EXPECT_EQ(e.State.CursorRow, 23);
  EXPECT_EQ(e.State.CursorColumn, 2);
  EXPECT_FALSE(e.Text.Modified) << "back to the text as loaded";
  ExpectConsistent(e, "after undo");
  Press(e, {X(scan::kHome), X(scan::kUp), kRedo});
  EXPECT_EQ(e.Text.Lines, Numbered(24));
  EXPECT_EQ(e.State.CurrentLineNo, 24u);
  EXPECT_EQ(e.State.TopLine, 3u);
  EXPECT_TRUE(e.Text.Modified);
  ExpectConsistent(e, "after redo");
  Press(e, {kRedo, kRedo});
  EXPECT_EQ(e.Text.Lines, Numbered(24)) << "nothing more to redo";
  Press(e, {kUndo, kUndo, kUndo});
  EXPECT_EQ(e.Text.Lines, Numbered(25)) << "nothing before the first change";
}

TEST_F(TextBuffer, ANewChangeAfterUndoDropsWhatWasUndone) {
  Editor e = Make({"ab"}, 1, 1, 4);
  // "c " and "d" are two steps. Ctrl-Z takes back "d" and leaves "abc "; typing "x" then replaces
  // that step, so the redo after it finds nothing. Two undos reach "ab" again.
  Press(e, Typed("c d") + std::vector<Key>{kUndo} + Typed("x") + std::vector<Key>{kRedo});
  EXPECT_EQ(e.Text.Lines, std::vector<std::string>{"abc x"});
  Press(e, {kUndo, kUndo});
  EXPECT_EQ(e.Text.Lines, std::vector<std::string>{"ab"});
  Press(e, {kRedo, kRedo, kRedo});
  EXPECT_EQ(e.Text.Lines, std::vector<std::string>{"abc x"});
}

// A typed word (up to and with the blank after it) is one step; what ends a word: a blank,
// a cursor key, any other change, a save, a full line.
TEST_F(TextBuffer, UndoTakesBackATypedWordAtATime) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    // Ordered from the newest step to the oldest, so the last entry is the text before the first
    // key.
    std::vector<std::vector<std::string>> undone;  // the text after each Ctrl-Z in turn
  };
  // A blank closes the step it belongs to, so a second blank is a step of its own: "a  b" is
  // undone to "a  ", then "a ", then nothing. The 78th character of a full line is refused and
  // leaves no step, so one undo clears all 77.
  const std::vector<Case> cases = {
      {"words and blanks", Typed("LD /N"), {{"LD "}, {""}}},
      {"two blanks", Typed("a  b"), {{"a  "}, {"a "}, {""}}},
      {"a cursor key", Typed("ab") + std::vector<Key>{X(scan::kLeft)} + Typed("c"), {{"ab"}, {""}}},
      {"Backspace", Typed("abc") + std::vector<Key>{C(8)} + Typed("d"), {{"ab"}, {"abc"}, {""}}},
      {"Enter", Typed("ab") + std::vector<Key>{C(13)} + Typed("cd"), {{"ab", ""}, {"ab"}, {""}}},
      {"a full line", Typed(std::string(77, 'w')) + Typed("x"), {{""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor e = Make({""});
    Press(e, c.keys);
    const std::vector<std::string> typed = e.Text.Lines;
    for (const auto& want : c.undone) {
      Press(e, {kUndo});
      EXPECT_EQ(e.Text.Lines, want);
      ExpectConsistent(e, c.name);
    }
    EXPECT_FALSE(editor::Undo(e)) << "no step left";
    EXPECT_FALSE(e.Text.Modified);
    // After the undos the text equals the last entry, so the first redo must give the one before
    // it. The loop runs from size - 2 down to 0, and not at all for a single entry; the redo after
    // it brings back the text as typed.
    for (size_t i = c.undone.size() - 1; i-- > 0;) {
      Press(e, {kRedo});
      EXPECT_EQ(e.Text.Lines, c.undone[i]) << "redo brings back the same step";
    }
    Press(e, {kRedo});
    EXPECT_EQ(e.Text.Lines, typed);
  }
  // A save ends the word: undo then goes back to the saved text, not before it.
  Editor e = Make({""});
  Press(e, Typed("ab"));
  // Without this, "c" would join the step of "ab" and one undo would clear the line, going past
  // the text that was saved.
  editor::MarkSaved(e);
  Press(e, Typed("c"));
  Press(e, {kUndo});
  EXPECT_EQ(e.Text.Lines, std::vector<std::string>{"ab"});
  EXPECT_FALSE(e.Text.Modified);
}

// Modified says whether the text differs from the file, through saves, undo and redo.
TEST_F(TextBuffer, UndoKnowsWhichTextIsOnDisk) {
  Editor e = Make({"ab"}, 1, 1, 4);
  Press(e, Typed("c"));
  editor::MarkSaved(e);
  EXPECT_FALSE(e.Text.Modified);
  Press(e, {kUndo});
  EXPECT_TRUE(e.Text.Modified) << "the file holds abc";
  Press(e, {kRedo});
  EXPECT_FALSE(e.Text.Modified);
  // Steps back from the saved "abc" to "ab". Typing "z" from here drops the undone step, and with
  // it the only way to the saved text, so undoing "z" must still report the text as modified.
  Press(e, {kUndo});
  Press(e, Typed("z"));
  EXPECT_TRUE(e.Text.Modified);
  Press(e, {kUndo});
  EXPECT_EQ(e.Text.Lines, std::vector<std::string>{"ab"});
  EXPECT_TRUE(e.Text.Modified) << "the saved text can no longer be reached";
  // A text that opened unsaved (a rescue) is never the file's.
  Editor rescued = Make({"rescate"});
  // The flag must be set before StartHistory, so that the history begins from a text that is not
  // on disk. Undoing back to that first text then leaves it modified.
  rescued.Text.Modified = true;
  editor::StartHistory(rescued);
  Press(rescued, Typed("x") + std::vector<Key>{kUndo});
  EXPECT_TRUE(rescued.Text.Modified);
}

TEST_F(TextBuffer, APasteIsOneStep) {
  std::string paste;
  for (int i = 0; i < 300; ++i) paste += "linea " + std::to_string(i + 1) + "\n";
  Editor e = Make({"antes", "despues"}, 2, 1, 2);
  editor::InsertPaste(e, paste);
  // The paste goes in before "despues", and its last line end pushes that line down whole: 1 + 300
  // + 1 lines.
  ASSERT_EQ(e.Text.Lines.size(), 302u);
  const std::vector<std::string> pasted = e.Text.Lines;
  // Kept as a copy, since redo must bring back the window and the cursor of the moment after the
  // paste as well as the text.
  const editor::EditorState after = e.State;
  Press(e, {kUndo});
  EXPECT_EQ(e.Text.Lines, (std::vector<std::string>{"antes", "despues"}));
  EXPECT_EQ(e.State.CurrentLineNo, 2u);
  EXPECT_EQ(e.State.TopLine, 1u);
  Press(e, {kRedo});
  EXPECT_EQ(e.Text.Lines, pasted);
  EXPECT_TRUE(SameState(e.State, after));
  ExpectConsistent(e, "after redo");
}

// Any keys on any text: undoing every change walks back through exactly the texts and
// cursors before each change, and redoing walks forward again to the last.
TEST_F(TextBuffer, UndoAndRedoRetraceEveryChange) {
  std::mt19937 rng(7321);
  const Key keys[] = {X(scan::kUp),  X(scan::kDown), X(scan::kLeft), X(scan::kRight), X(scan::kPgUp),
                      X(scan::kPgDn), X(scan::kEnd), X(scan::kDel),  C(8),            C(9),
                      C(13),          C(' '),        C('a'),         C(0xA4),         X(scan::kPaste)};
  // Covers a plain split, a TAB with CR LF, an empty paste that must leave no step, and 100
  // characters that do not fit in one line.
  const std::string pastes[] = {"x\ny", "\t;c\r\n", "", std::string(100, 'p')};
  for (int run = 0; run < 30; ++run) {
    std::vector<std::string> lines;
    for (size_t i = 0, n = 1 + rng() % 40; i < n; ++i) lines.push_back(std::string(rng() % 78, (rng() % 2) ? ' ' : 'w'));
    Editor e = Make(lines);
    struct Snapshot {
      std::vector<std::string> lines;
      editor::EditorState state;
    };
    // One entry for each undo step, taken just before the key that began it. Cursor moves made
    // between two changes are thus part of the state that undo has to restore.
    std::vector<Snapshot> before;
    Snapshot afterLast{e.Text.Lines, e.State};
    for (int step = 0; step < 150; ++step) {
      // scan::kPaste only marks a paste here. The text is drawn from pastes and given to
      // InsertPaste directly, so DispatchKey does not see that key.
      const Key k = keys[rng() % std::size(keys)];
      Snapshot now{e.Text.Lines, e.State};
      // Done changes when a step is recorded, so comparing it before and after the key tells a new
      // step from a key that moved the cursor or joined a step.
      const size_t done = e.Past.Done;
      if (k.extended && k.code == scan::kPaste) {
        editor::InsertPaste(e, pastes[rng() % std::size(pastes)]);
      } else {
        editor::DispatchKey(e, k.code, k.extended);
      }
      if (e.Past.Done != done) {
        before.push_back(std::move(now));
        afterLast = Snapshot{e.Text.Lines, e.State};
      } else if (e.Text.Lines != now.lines) {
        // A character that continues a word changes the text without a new step. No entry goes
        // into before, because undo will skip back to the start of the word; only the state after
        // the last change moves on.
        ASSERT_TRUE(!k.extended && k.code >= 32) << "only typing joins the step before it";
        afterLast = Snapshot{e.Text.Lines, e.State};
      } else {
        ASSERT_EQ(e.Text.Lines, now.lines) << "a change that left no step";
      }
    }
    // Walks the entries backwards, one Undo for each. A step too many or too few shows as a
    // different text here or as an Undo that still succeeds after the loop.
    for (size_t i = before.size(); i-- > 0;) {
      ASSERT_TRUE(editor::Undo(e));
      ASSERT_EQ(e.Text.Lines, before[i].lines) << "run " << run << " undo to " << i;
      ASSERT_TRUE(SameState(e.State, before[i].state)) << "run " << run << " undo to " << i;
      editor::RenderWindow(e);
      ExpectConsistent(e, "undone");
    }
    EXPECT_FALSE(editor::Undo(e));
    EXPECT_FALSE(e.Text.Modified);
    while (editor::Redo(e)) {
    }
    EXPECT_EQ(e.Text.Lines, afterLast.lines);
    // The comparison is with the cursor as the last change left it, not with where later moves
    // took it, because moves are not recorded as steps.
    EXPECT_TRUE(SameState(e.State, afterLast.state)) << "redo leaves the cursor where the last change did";
    // Ends the test after the first failing run, as the ones after it would only add noise.
    if (HasFailure()) return;
  }
}

}  // namespace
