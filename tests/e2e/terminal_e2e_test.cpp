// The real program on an 80 x 25 pseudo-terminal: the first screen, keys, resizes, and the
// terminal put back on every way out.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/e2e/pty_harness.h"
#include "tests/platform/case_name.h"
#include "tests/platform/test_dir.h"

namespace {

constexpr const char* kWelcomeTitle = "BIENVENIDO AL SIMULADOR DE TARKINO";
constexpr int kWelcomeRow = 11;  // the third line of the box drawn from row 8

std::string CellsText(const e2e::Session& s, int column, int row, int count) {
  std::string t;
  for (int c = column; c < column + count; ++c) t += e2e::CellAt(s, c, row).text;
  return t;
}

// Control bytes in what the program wrote, outside escape sequences, other than the
// cursor movements CR, LF, BS and TAB and the character set shifts SO and SI that some
// terminal types reset their attributes with: there must be none.
std::string StrayControls(const std::string& out) {
  std::string stray;
  for (size_t i = 0; i < out.size(); ++i) {
    const auto b = static_cast<unsigned char>(out[i]);
    if (b == 0x1B && i + 1 < out.size()) {
      const char kind = out[++i];
      if (kind == '[') {
        while (i + 1 < out.size() && !(out[i + 1] >= 0x40 && out[i + 1] <= 0x7E)) ++i;
        ++i;
      } else if (kind == ']') {
        while (i + 1 < out.size() && out[i + 1] != '\a' && out[i + 1] != 0x1B) ++i;
        ++i;
      } else if (kind == '(' || kind == ')') {
        ++i;
      }
      continue;
    }
    const bool movement = b == '\r' || b == '\n' || b == '\b' || b == '\t' || b == 0x0E || b == 0x0F;
    if ((b < 0x20 && !movement) || b == 0x7F) {
      stray += std::to_string(b) + " at " + std::to_string(i) + "; ";
    }
  }
  return stray;
}

class Terminal : public ::testing::Test {
 protected:
  testing_support::ScratchDir dir;
  e2e::Session s;

  void StartAndWaitForWelcome(const char* term = "xterm-256color") {
    e2e::StartOptions o;
    o.workDir = dir.path.string();
    o.term = term;
    ASSERT_TRUE(e2e::Start(s, o));
    ASSERT_TRUE(WelcomeShown()) << e2e::ScreenText(s);
  }

  // The whole first screen is there: the title in the box, the last row, and the cursor
  // where the box leaves it, which is the last thing a redraw sends.
  bool WelcomeShown() {
    return e2e::WaitFor(s, [&] {
      int column = 0, row = 0;
      e2e::CursorPosition(s, column, row);
      return e2e::RowText(s, kWelcomeRow).find(kWelcomeTitle) != std::string::npos &&
             e2e::RowText(s, 25).find("Programa :") != std::string::npos && column == 79 && row == 25;
    });
  }

  // The terminal as the shell needs it back: main screen, cursor shown, cursor keys in
  // their normal form.
  void ExpectRestored() {
    EXPECT_FALSE(s.screen.altScreen) << "still on the alternate screen";
    EXPECT_TRUE(s.screen.cursorVisible) << "cursor left hidden";
    EXPECT_EQ(e2e::KeyBytes(s, e2e::Key::Up), "\x1b[A") << "cursor keys left in application mode";
  }

  // Ends the program from the welcome box: Enter leaves it, and Esc leaves the name prompt
  // that follows (if the program asks for one).
  void EndFromWelcome() {
    e2e::SendKey(s, e2e::Key::Enter);
    ASSERT_TRUE(e2e::WaitFor(s, [&] {
      return s.exited || s.outputClosed || e2e::RowText(s, kWelcomeRow).find(kWelcomeTitle) == std::string::npos;
    }));
    e2e::SendKey(s, e2e::Key::Esc);
    ASSERT_TRUE(e2e::WaitForExit(s)) << e2e::ScreenText(s);
  }
};

// Whatever the terminal type says (and with a type this machine does not know), the
// screen is the same, high intensity as a bright colour or as bold.
class MainScreenUnder : public Terminal, public ::testing::WithParamInterface<const char*> {};

TEST_P(MainScreenUnder, ShowsTheMainScreenWithTheWelcomeBox) {
  StartAndWaitForWelcome(GetParam());
  EXPECT_TRUE(s.screen.altScreen);

  struct Text { int column, row; const char* utf8; };
  const Text texts[] = {
      {1, 1, "╔"}, {80, 1, "╗"}, {1, 24, "╚"}, {80, 24, "╝"}, {62, 1, "╦"},
      {25, 2, "EJECUCION"}, {68, 2, "MEMORIA"}, {9, 3, "Ejecutar"},
      {15, 8, "┌"}, {66, 8, "┐"}, {15, 19, "└"}, {66, 19, "┘"}, {15, 9, "│"},
      {24, 11, kWelcomeTitle}, {19, 18, "Pulse <RC> para continuar."},
  };
  for (const Text& t : texts) {
    std::string want = t.utf8;
    int cells = 0;
    for (unsigned char c : want) cells += (c & 0xC0) != 0x80;
    EXPECT_EQ(CellsText(s, t.column, t.row, cells), want) << "at " << t.column << "," << t.row;
  }

  struct Colour { int column, row, fg, bg; };
  const Colour colours[] = {
      {10, 3, 15, 0},  // the command letter j, high intensity
      {9, 3, 7, 0},    // E of Ejecutar, normal
      {25, 2, 15, 0},  // the EJECUCION title
      {1, 1, 7, 0},    // the frame
      {15, 8, 1, 7},   // the welcome box: blue on light grey, corner to corner
      {66, 19, 1, 7},
      {40, 10, 1, 7},
      {16, 9, 1, 7},
      {14, 10, 7, 0},  // just outside it
      {67, 10, 7, 0},
  };
  for (const Colour& c : colours) {
    const e2e::Cell cell = e2e::CellAt(s, c.column, c.row);
    EXPECT_EQ(e2e::PcForeground(cell), c.fg) << "at " << c.column << "," << c.row;
    EXPECT_EQ(e2e::PcBackground(cell), c.bg) << "at " << c.column << "," << c.row;
  }

  int column = 0, row = 0;
  e2e::CursorPosition(s, column, row);
  EXPECT_EQ(column, 79);  // where the box leaves the cursor
  EXPECT_EQ(row, 25);
  EXPECT_TRUE(s.screen.cursorVisible);

  EXPECT_EQ(StrayControls(s.output), "");
  EndFromWelcome();
}

INSTANTIATE_TEST_SUITE_P(Terms, MainScreenUnder,
                         ::testing::Values("xterm-256color", "xterm", "screen", "tmux-256color",
                                           "rxvt-unicode", "no-such-terminal"),
                         [](const auto& info) {
                           std::string n = info.param;
                           for (char& c : n) if (c == '-') c = '_';
                           return n;
                         });

TEST_F(Terminal, KeysOtherThanEnterChangeNothingAndEnterThenEscEndsWithZero) {
  StartAndWaitForWelcome();
  const std::vector<e2e::Cell> before = e2e::ScreenCells(s.screen);

  e2e::SendText(s, "xqsS 1ñ¿");
  for (e2e::Key k : {e2e::Key::F1, e2e::Key::F3, e2e::Key::F10, e2e::Key::Up, e2e::Key::Left,
                     e2e::Key::Home, e2e::Key::End, e2e::Key::Del, e2e::Key::Ins, e2e::Key::PgDn,
                     e2e::Key::Tab, e2e::Key::Backspace, e2e::Key::Esc}) {
    e2e::SendKey(s, k);
  }
  e2e::SendBytes(s, "\x03\x1a");  // Ctrl-C and Ctrl-Z are keys here, not signals
  e2e::SendKey(s, e2e::Key::Down, 5);
  ASSERT_TRUE(e2e::WaitForKeysRead(s));
  EXPECT_FALSE(s.exited);

  // A repaint from the page, through a resize, shows what the program holds now.
  e2e::Resize(s, 80, 24);
  ASSERT_TRUE(e2e::WaitForText(s, 1, "Terminal de 80x24")) << e2e::ScreenText(s);
  e2e::Resize(s, 80, 25);
  ASSERT_TRUE(e2e::WaitFor(s, [&] { return e2e::ScreenCells(s.screen) == before; })) << e2e::ScreenText(s);

  EndFromWelcome();
  EXPECT_EQ(e2e::ExitCode(s), 0);
  ExpectRestored();
}

TEST_F(Terminal, ResizesShowTheNoticeAndRestoreTheScreenExactly) {
  StartAndWaitForWelcome();
  const std::vector<e2e::Cell> before = e2e::ScreenCells(s.screen);

  e2e::Resize(s, 60, 20);
  ASSERT_TRUE(e2e::WaitFor(s, [&] {
    const std::string t = e2e::ScreenText(s);
    // Word-wrapped to the 60 columns it has.
    return t.find("Terminal de 60x20: tarkino necesita al menos 80x25. Amplíe") != std::string::npos &&
           t.find("\nla ventana.") != std::string::npos;
  })) << e2e::ScreenText(s);
  e2e::Resize(s, 80, 25);
  ASSERT_TRUE(e2e::WaitFor(s, [&] { return e2e::ScreenCells(s.screen) == before; })) << e2e::ScreenText(s);

  e2e::Resize(s, 1, 1);
  ASSERT_TRUE(e2e::WaitFor(s, [&] { return e2e::CellAt(s, 1, 1).text == "T"; })) << e2e::ScreenText(s);

  // Larger than the page: the page at the top left, the rest blank.
  e2e::Resize(s, 200, 60);
  ASSERT_TRUE(e2e::WaitFor(s, [&] {
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c)
        if (!(e2e::CellAt(s, c, r) == before[static_cast<size_t>((r - 1) * 80 + c - 1)])) return false;
    return e2e::RowText(s, 26) == std::string(200, ' ') && CellsText(s, 81, 10, 120) == std::string(120, ' ');
  })) << e2e::ScreenText(s);

  e2e::Resize(s, 80, 25);
  ASSERT_TRUE(e2e::WaitFor(s, [&] { return e2e::ScreenCells(s.screen) == before; })) << e2e::ScreenText(s);
  EndFromWelcome();
  EXPECT_EQ(e2e::ExitCode(s), 0);
  ExpectRestored();
}

TEST_F(Terminal, SmallWindowIsAskedForRoomAndWaitsUntilItHasIt) {
  e2e::StartOptions o;
  o.workDir = dir.path.string();
  o.rows = 24;
  ASSERT_TRUE(e2e::Start(s, o));
  ASSERT_TRUE(e2e::WaitForText(s, 1, "Terminal de 80x24: tarkino necesita al menos 80x25.")) << e2e::ScreenText(s);
  EXPECT_NE(s.output.find("\x1b[8;25;80t"), std::string::npos) << "no request for 80x25";
  // Like a desktop terminal honouring the request.
  e2e::Resize(s, 80, 25);
  ASSERT_TRUE(WelcomeShown()) << e2e::ScreenText(s);
  EXPECT_EQ(CellsText(s, 1, 1, 1), "╔");
  EndFromWelcome();
  EXPECT_EQ(e2e::ExitCode(s), 0);
}

TEST_F(Terminal, ClosingTheWindowEndsTheProgramByHangUp) {
  StartAndWaitForWelcome();
  e2e::HangUp(s);
  ASSERT_TRUE(e2e::WaitForExit(s));
  EXPECT_EQ(e2e::TermSignal(s), SIGHUP);
}

struct SignalCase {
  const char* name;
  int signal;
  bool crash;  // then a sanitizer's handler may end the program in its own way
};

class EndBySignal : public Terminal, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(EndBySignal, PutsTheTerminalBackAndEndsByTheSignal) {
  StartAndWaitForWelcome();
  e2e::SendSignal(s, GetParam().signal);
  ASSERT_TRUE(e2e::WaitForExit(s));
  if (GetParam().crash) {
    EXPECT_TRUE(e2e::TermSignal(s) != 0 || e2e::ExitCode(s) != 0) << "a crash ended as a success";
  } else {
    EXPECT_EQ(e2e::TermSignal(s), GetParam().signal);
  }
  ExpectRestored();
}

INSTANTIATE_TEST_SUITE_P(Signals, EndBySignal,
                         ::testing::Values(SignalCase{"term", SIGTERM, false}, SignalCase{"hangup", SIGHUP, false},
                                           SignalCase{"interrupt", SIGINT, false},
                                           SignalCase{"segv", SIGSEGV, true}, SignalCase{"bus", SIGBUS, true},
                                           SignalCase{"abort", SIGABRT, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Pastes come marked while the program runs, so that they reach it as text; after every
// way out the terminal sends them unmarked again, as the shell expects.
struct WayOut {
  const char* name;
  int signal;  // 0: the program's own end
};

void PrintTo(const WayOut& c, std::ostream* os) { *os << c.name; }

class PastesAfter : public Terminal, public ::testing::WithParamInterface<WayOut> {};

TEST_P(PastesAfter, AreMarkedWhileTheProgramRunsAndNotAfterItsEnd) {
  const WayOut& end = GetParam();
  e2e::Session run;
  e2e::StartOptions o;
  o.workDir = dir.path.string();
  ASSERT_TRUE(e2e::Start(run, o));
  ASSERT_TRUE(e2e::WaitForText(run, kWelcomeRow, kWelcomeTitle)) << e2e::ScreenText(run);
  EXPECT_TRUE(e2e::PasteMarked(run));
  if (end.signal == 0) {
    e2e::SendKey(run, e2e::Key::Enter);
    ASSERT_TRUE(e2e::WaitForText(run, 13, "Nombre del fichero fuente (.TRK) :")) << e2e::ScreenText(run);
    e2e::SendKey(run, e2e::Key::Esc);
  } else {
    e2e::SendSignal(run, end.signal);
  }
  ASSERT_TRUE(e2e::WaitForExit(run)) << e2e::ScreenText(run);
  EXPECT_FALSE(e2e::PasteMarked(run));
  EXPECT_FALSE(run.screen.altScreen);
}

INSTANTIATE_TEST_SUITE_P(Terminal, PastesAfter,
                         ::testing::Values(WayOut{"normal end", 0}, WayOut{"SIGTERM", SIGTERM},
                                           WayOut{"SIGINT", SIGINT}, WayOut{"SIGSEGV", SIGSEGV}),
                         testing_support::NameOfCase());

}  // namespace
