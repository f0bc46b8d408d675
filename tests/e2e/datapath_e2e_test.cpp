// The data path view in the real program on a pseudo-terminal that shows no pixels: the
// braille picture, one phase per Enter, and the text screen back as it was.
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <string>
#include <vector>

#include "platform/presenters/presenter_window.h"
#include "tests/e2e/pty_harness.h"
#include "tests/platform/case_name.h"
#include "tests/platform/test_dir.h"
#include "tests/platform/xvfb_server.h"

namespace {

// LD /3, ADD /4, HALT, DATA 5, DATA 7: its source, object image and link map.
void WriteProgram(const testing_support::ScratchDir& dir) {
  const std::vector<std::string> lines = {"        LD   /3", "        ADD  /4", "        HALT", "        DATA 5",
                                          "        DATA 7", "        END"};
  std::string source;
  for (const std::string& l : lines) source += l + "\r\n";
  testing_support::WriteBytes(dir.path / "VISTA.TRK", source);
  const uint16_t words[] = {01003, 02004, 07000, 5, 7};
  std::string object(512 * 2, '\0');
  for (size_t i = 0; i < 5; ++i) {
    object[i * 2] = static_cast<char>(words[i] & 0xFF);
    object[i * 2 + 1] = static_cast<char>(words[i] >> 8);
  }
  std::string link;
  for (uint16_t line = 1; line <= 6; ++line) {
    const uint16_t address = line <= 5 ? line - 1 : 5;
    link += {static_cast<char>(line), 0, static_cast<char>(address), 0, static_cast<char>(line <= 5 ? 1 : 0)};
  }
  // In the order of an assembly, so that the times say the image belongs to the text.
  testing_support::WriteBytes(dir.path / "VISTA.LNK", link);
  testing_support::WriteBytes(dir.path / "VISTA.OBJ", object);
}

bool Braille(const std::string& text) {
  // U+2800..U+28FF in UTF-8: E2 A0..A3 xx
  for (size_t i = 0; i + 2 < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) == 0xE2 && (static_cast<unsigned char>(text[i + 1]) & 0xFC) == 0xA0) return true;
  }
  return false;
}

class DataPathView : public ::testing::Test {
 protected:
  testing_support::ScratchDir dir;

  // The program up to the simulator's menu with VISTA loaded, on a terminal without
  // pixels and without a desktop to open a window on.
  // `terminalSays` is sent at once, ahead of the emulator's own answer to the start-up
  // question, as a terminal with pixel graphics would answer it.
  // `display` is the desktop it may open a window on.
  void StartSimulator(e2e::Session& s, const std::string& terminalSays = "", const std::string& display = "") {
    WriteProgram(dir);
    e2e::StartOptions o;
    o.workDir = dir.path.string();
    // No Wayland, and a state in which a library that looks for it says so on standard error.
    o.extraEnv = {"DISPLAY=" + display, "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR=nowhere"};
    ASSERT_TRUE(e2e::Start(s, o));
    if (!terminalSays.empty()) e2e::SendBytes(s, terminalSays);
    ASSERT_TRUE(e2e::WaitFor(s, [&] { return e2e::ScreenText(s).find("Pulse <RC> para continuar.") != std::string::npos; }))
        << e2e::ScreenText(s);
    e2e::SendKey(s, e2e::Key::Enter);
    ASSERT_TRUE(e2e::WaitFor(s, [&] { return e2e::ScreenText(s).find("Nombre del fichero fuente") != std::string::npos; }))
        << e2e::ScreenText(s);
    e2e::SendText(s, "VISTA");
    e2e::SendKey(s, e2e::Key::Enter);
    ASSERT_TRUE(e2e::WaitFor(s, [&] { return e2e::ScreenText(s).find("ADD  /4") != std::string::npos; }))
        << e2e::ScreenText(s);
    ASSERT_TRUE(e2e::WaitForKeysRead(s));
  }

  std::vector<e2e::Cell> ScreenAfterOneStep() {
    e2e::Session plain;
    StartSimulator(plain);
    e2e::SendText(plain, "a");
    // The whole register line: A, then the count of instructions at its end.
    EXPECT_TRUE(e2e::WaitFor(plain, [&] {
      const std::string row = e2e::RowText(plain, 23);
      return row.find("0005") != std::string::npos && row.find("Instrucciones :             1") != std::string::npos;
    }));
    EXPECT_TRUE(e2e::WaitForKeysRead(plain));
    return e2e::ScreenCells(plain.screen);
  }

  static bool StatusLine(e2e::Session& s, const std::string& estado, const std::string& instruccion) {
    return e2e::WaitFor(s, [&] {
      const std::string row = e2e::RowText(s, 25);
      return row.find("ESTADO : " + estado) != std::string::npos &&
             (instruccion.empty() ? row.find("INSTRUCCION") == std::string::npos
                                  : row.find("INSTRUCCION : " + instruccion) != std::string::npos) &&
             row.find("<RC>- Ciclo siguiente") != std::string::npos;
    });
  }
};

TEST_F(DataPathView, RShowsEveryPhaseInBrailleAndGivesTheTextScreenBack) {
  // What a plain step leaves on the screen: the view must leave exactly that.
  const std::vector<e2e::Cell> afterStep = ScreenAfterOneStep();

  e2e::Session s;
  StartSimulator(s);
  e2e::SendText(s, "r");
  ASSERT_TRUE(StatusLine(s, "Antes ejecución.", "")) << e2e::ScreenText(s);
  const std::string picture = e2e::ScreenText(s);
  EXPECT_TRUE(Braille(picture)) << picture;
  EXPECT_NE(picture.find("SECUENCIADOR"), std::string::npos) << picture;
  EXPECT_NE(picture.find("BUS C"), std::string::npos) << picture;
  EXPECT_NE(picture.find("0000"), std::string::npos) << picture;  // AC before

  // Other keys change nothing.
  ASSERT_TRUE(e2e::WaitForKeysRead(s));
  e2e::SendKey(s, e2e::Key::Esc);
  e2e::SendText(s, "x ");
  e2e::SendKey(s, e2e::Key::Up);
  ASSERT_TRUE(e2e::WaitForKeysRead(s));
  EXPECT_EQ(e2e::ScreenText(s), picture);

  const char* phases[] = {"Fin ciclo Io", "Fin ciclo I1", "Fin ciclo Oo", "Fin ciclo O1"};
  for (const char* phase : phases) {
    e2e::SendKey(s, e2e::Key::Enter);
    ASSERT_TRUE(StatusLine(s, phase, "LD")) << e2e::ScreenText(s);
  }
  EXPECT_NE(e2e::ScreenText(s).find("0005"), std::string::npos) << "AC after LD /3";
  e2e::SendKey(s, e2e::Key::Enter);
  ASSERT_TRUE(e2e::WaitFor(s, [&] { return e2e::ScreenCells(s.screen) == afterStep; })) << e2e::ScreenText(s);
  EXPECT_FALSE(Braille(e2e::ScreenText(s)));

  // The menu goes on as before: the next instruction with Ins, which is the same command.
  ASSERT_TRUE(e2e::WaitForKeysRead(s));
  e2e::SendKey(s, e2e::Key::Ins);
  ASSERT_TRUE(StatusLine(s, "Antes ejecución.", "")) << e2e::ScreenText(s);
  for (const char* phase : phases) {
    e2e::SendKey(s, e2e::Key::Enter);
    ASSERT_TRUE(StatusLine(s, phase, "ADD")) << e2e::ScreenText(s);
  }
  EXPECT_NE(e2e::ScreenText(s).find("0014"), std::string::npos) << "AC after ADD /4: 5 + 7 = 014";
  e2e::SendKey(s, e2e::Key::Enter);
  ASSERT_TRUE(e2e::WaitFor(s, [&] { return !Braille(e2e::ScreenText(s)) && e2e::RowText(s, 23).find("A :   12 0014") != std::string::npos; }))
      << e2e::ScreenText(s);
}

TEST_F(DataPathView, AResizeRedrawsThePictureAndATooSmallTerminalShowsTheNotice) {
  e2e::Session s;
  StartSimulator(s);
  e2e::SendText(s, "r");
  ASSERT_TRUE(StatusLine(s, "Antes ejecución.", "")) << e2e::ScreenText(s);
  const std::string picture = e2e::ScreenText(s);

  // Larger, then back: the whole picture again each time.
  e2e::Resize(s, 100, 30);
  ASSERT_TRUE(e2e::WaitFor(s, [&] { return StatusLine(s, "Antes ejecución.", "") && e2e::ScreenText(s).find("SECUENCIADOR") != std::string::npos; }))
      << e2e::ScreenText(s);
  e2e::Resize(s, 80, 25);
  ASSERT_TRUE(e2e::WaitFor(s, [&] { return e2e::ScreenText(s) == picture; })) << e2e::ScreenText(s);

  // Too small: the notice, and an Enter typed at it does not move on.
  e2e::Resize(s, 60, 20);
  ASSERT_TRUE(e2e::WaitFor(s, [&] { return e2e::ScreenText(s).find("Terminal de 60x20: tarkino necesita al menos 80x25.") != std::string::npos; }))
      << e2e::ScreenText(s);
  EXPECT_FALSE(Braille(e2e::ScreenText(s)));
  ASSERT_TRUE(e2e::WaitForKeysRead(s));
  e2e::SendKey(s, e2e::Key::Enter);
  ASSERT_TRUE(e2e::WaitForKeysRead(s));
  e2e::Resize(s, 80, 25);
  ASSERT_TRUE(e2e::WaitFor(s, [&] { return e2e::ScreenText(s) == picture; })) << e2e::ScreenText(s);

  // The next Enter goes on as ever, and the last phase survives a resize too.
  const char* phases[] = {"Fin ciclo Io", "Fin ciclo I1", "Fin ciclo Oo", "Fin ciclo O1"};
  for (const char* phase : phases) {
    e2e::SendKey(s, e2e::Key::Enter);
    ASSERT_TRUE(StatusLine(s, phase, "LD")) << e2e::ScreenText(s);
  }
  const std::string last = e2e::ScreenText(s);
  e2e::Resize(s, 79, 25);
  ASSERT_TRUE(e2e::WaitFor(s, [&] { return e2e::ScreenText(s).find("Terminal de 79x25") != std::string::npos; }));
  e2e::Resize(s, 80, 25);
  ASSERT_TRUE(e2e::WaitFor(s, [&] { return e2e::ScreenText(s) == last; })) << e2e::ScreenText(s);
  e2e::SendKey(s, e2e::Key::Enter);
  ASSERT_TRUE(e2e::WaitFor(s, [&] { return !Braille(e2e::ScreenText(s)) && e2e::RowText(s, 23).find("0005") != std::string::npos; }))
      << e2e::ScreenText(s);
}

TEST_F(DataPathView, HaltTakesThreePhases) {
  e2e::Session s;
  StartSimulator(s);
  e2e::SendText(s, "aa");  // LD and ADD without the view
  ASSERT_TRUE(e2e::WaitForKeysRead(s));
  e2e::SendText(s, "R");
  ASSERT_TRUE(StatusLine(s, "Antes ejecución.", "")) << e2e::ScreenText(s);
  e2e::SendKey(s, e2e::Key::Enter);
  ASSERT_TRUE(StatusLine(s, "Fin ciclo Io", "HALT")) << e2e::ScreenText(s);
  e2e::SendKey(s, e2e::Key::Enter);
  ASSERT_TRUE(StatusLine(s, "Fin ciclo I1", "HALT")) << e2e::ScreenText(s);
  e2e::SendKey(s, e2e::Key::Enter);
  ASSERT_TRUE(e2e::WaitFor(s, [&] { return !Braille(e2e::ScreenText(s)) && e2e::RowText(s, 23).find("Registros") != std::string::npos; }))
      << e2e::ScreenText(s);
}

struct PixelTerminal {
  const char* name;
  std::string answer;    // to the start-up question
  std::string picture;   // how the picture starts on the wire
};

void PrintTo(const PixelTerminal& c, std::ostream* os) { *os << c.name; }

class PixelTerminals : public DataPathView, public ::testing::WithParamInterface<PixelTerminal> {};

TEST_P(PixelTerminals, GetThePictureAndTheTextScreenBack) {
  const PixelTerminal& c = GetParam();
  const std::vector<e2e::Cell> afterStep = ScreenAfterOneStep();
  e2e::Session s;
  StartSimulator(s, c.answer);
  const size_t before = s.output.size();
  e2e::SendText(s, "r");
  for (int phase = 1; phase <= 5; ++phase) {
    ASSERT_TRUE(e2e::WaitFor(s, [&] {
      size_t n = 0;
      for (size_t at = s.output.find(c.picture, before); at != std::string::npos; at = s.output.find(c.picture, at + 1)) ++n;
      return n == static_cast<size_t>(phase);
    })) << "phase " << phase;
    ASSERT_TRUE(e2e::WaitForKeysRead(s));
    // The text page is not drawn over the picture.
    EXPECT_EQ(e2e::RowText(s, 23).find("Registros"), std::string::npos);
    e2e::SendKey(s, e2e::Key::Enter);
  }
  ASSERT_TRUE(e2e::WaitFor(s, [&] { return e2e::ScreenCells(s.screen) == afterStep; })) << e2e::ScreenText(s);
  if (std::string(c.name) == "kitty") {
    EXPECT_NE(s.output.find("\x1b_Ga=d,d=I,i=7301"), std::string::npos) << "the picture is removed";
  }
}

INSTANTIATE_TEST_SUITE_P(DataPathView, PixelTerminals,
                         ::testing::Values(PixelTerminal{"kitty", "\x1b_Gi=31;OK\x1b\\", "\x1b_Ga=T,f=100,"},
                                           PixelTerminal{"sixel", "\x1b[?62;4c", "\x1bP0;1;0q\"1;1;640;350"}),
                         testing_support::NameOfCase());

// The terminal's size in cells and in pixels, as a terminal window sets it (SIGWINCH follows).
void SetSize(e2e::Session& s, int columns, int rows, int width, int height) {
  e2e::ResizeScreen(s.screen, columns, rows);
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(columns);
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_xpixel = static_cast<unsigned short>(width);
  ws.ws_ypixel = static_cast<unsigned short>(height);
  ioctl(s.master, TIOCSWINSZ, &ws);
}

size_t Count(const std::string& haystack, const std::string& needle, size_t from) {
  size_t n = 0;
  for (size_t at = haystack.find(needle, from); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

TEST_F(DataPathView, SixelOnADefaultXtermIsShrunkAndSaysSoAndAResizeDrawsItAgain) {
  e2e::Session s;
  StartSimulator(s, "\x1b[?62;4c");
  SetSize(s, 80, 25, 484, 329);  // xterm's 6 x 13 font
  ASSERT_TRUE(e2e::WaitForKeysRead(s));
  const size_t before = s.output.size();
  e2e::SendText(s, "r");
  const std::string small = "\x1bP0;1;0q\"1;1;484;264";
  ASSERT_TRUE(e2e::WaitFor(s, [&] { return Count(s.output, small, before) == 1; })) << s.output.substr(before, 200);
  ASSERT_TRUE(e2e::WaitFor(s, [&] { return e2e::RowText(s, 25).find("Imagen reducida: amplíe la ventana para verla entera.") != std::string::npos; }))
      << e2e::ScreenText(s);
  ASSERT_TRUE(e2e::WaitForKeysRead(s));
  // A larger window: the picture whole (twice its size), without the line.
  const size_t resized = s.output.size();
  SetSize(s, 110, 30, 1290, 760);
  ASSERT_TRUE(e2e::WaitFor(s, [&] { return Count(s.output, "\x1bP0;1;0q\"1;1;1280;700", resized) == 1; }));
  ASSERT_TRUE(e2e::WaitForKeysRead(s));
  EXPECT_EQ(s.output.find("Imagen reducida", resized), std::string::npos);
  for (int phase = 0; phase < 5; ++phase) e2e::SendKey(s, e2e::Key::Enter);
  ASSERT_TRUE(e2e::WaitFor(s, [&] { return e2e::RowText(s, 23).find("0005") != std::string::npos; })) << e2e::ScreenText(s);
}

// ---- the picture in a window of its own, on an X server of the test's own ----

// Messages that libraries below SDL print on standard error, which is the terminal.
bool LibraryMessages(const std::string& output) {
  for (const char* m : {"XDG_RUNTIME_DIR", "XIO", "Xlib", "X connection", "_X11Trans"}) {
    if (output.find(m) != std::string::npos) return true;
  }
  return false;
}

TEST_F(DataPathView, TheTerminalTellsOfTheWindowAndTakesThePictureWhenTheServerGoesAway) {
  xvfb::XServer server;
  if (!xvfb::StartOwnServer(server)) GTEST_SKIP() << "Xvfb could not start a display of its own on this machine";
  e2e::Session s;
  StartSimulator(s, "", server.display);
  e2e::SendText(s, "r");
  const std::string hint(platform::kWindowHint[0].substr(1, platform::kWindowHint[0].size() - 2));
  // The box may reach the terminal in more than one read: wait for both of its lines.
  const std::string enter = "Pulse <RC> aquí o en esa ventana para seguir.";
  EXPECT_TRUE(e2e::WaitFor(s, [&] {
    const std::string screen = e2e::ScreenText(s);
    return screen.find(hint) != std::string::npos && screen.find(enter) != std::string::npos;
  })) << e2e::ScreenText(s);
  EXPECT_FALSE(Braille(e2e::ScreenText(s)));
  // The server goes while the window shows the first phase: the terminal takes that phase over,
  // and Enter there moves on to Io.
  server.Stop();
  ASSERT_TRUE(StatusLine(s, "Antes ejecución.", "")) << e2e::ScreenText(s);
  EXPECT_TRUE(Braille(e2e::ScreenText(s)));
  e2e::SendKey(s, e2e::Key::Enter);
  ASSERT_TRUE(StatusLine(s, "Fin ciclo Io", "LD")) << e2e::ScreenText(s);
  EXPECT_TRUE(Braille(e2e::ScreenText(s)));
  for (const char* phase : {"Fin ciclo I1", "Fin ciclo Oo", "Fin ciclo O1"}) {
    e2e::SendKey(s, e2e::Key::Enter);
    ASSERT_TRUE(StatusLine(s, phase, "LD")) << e2e::ScreenText(s);
  }
  e2e::SendKey(s, e2e::Key::Enter);
  ASSERT_TRUE(e2e::WaitFor(s, [&] { return !Braille(e2e::ScreenText(s)) && e2e::RowText(s, 23).find("0005") != std::string::npos; }))
      << e2e::ScreenText(s);
  EXPECT_EQ(e2e::ScreenText(s).find(hint), std::string::npos);
  // The next picture goes to the terminal at once.
  e2e::SendText(s, "r");
  ASSERT_TRUE(StatusLine(s, "Antes ejecución.", "")) << e2e::ScreenText(s);
  EXPECT_FALSE(s.exited);
  EXPECT_FALSE(LibraryMessages(s.output)) << s.output.substr(0, 2000);
}

struct GoneDesktop {
  const char* name;
  bool goneAfterStart;  // else gone before the program starts
};

void PrintTo(const GoneDesktop& c, std::ostream* os) { *os << c.name; }

class UnreachableDesktop : public DataPathView, public ::testing::WithParamInterface<GoneDesktop> {};

TEST_P(UnreachableDesktop, PrintsNothingOnTheTerminal) {
  const GoneDesktop& c = GetParam();
  xvfb::XServer server;
  if (!xvfb::StartOwnServer(server)) GTEST_SKIP() << "Xvfb could not start a display of its own on this machine";
  if (!c.goneAfterStart) server.Stop();
  e2e::Session s;
  StartSimulator(s, "", server.display);
  if (c.goneAfterStart) server.Stop();
  e2e::SendText(s, "r");
  ASSERT_TRUE(StatusLine(s, "Antes ejecución.", "")) << e2e::ScreenText(s);
  EXPECT_TRUE(Braille(e2e::ScreenText(s)));
  for (int phase = 0; phase < 5; ++phase) e2e::SendKey(s, e2e::Key::Enter);
  ASSERT_TRUE(e2e::WaitFor(s, [&] { return !Braille(e2e::ScreenText(s)) && e2e::RowText(s, 23).find("0005") != std::string::npos; }))
      << e2e::ScreenText(s);
  EXPECT_FALSE(LibraryMessages(s.output)) << s.output.substr(0, 2000);
}

INSTANTIATE_TEST_SUITE_P(DataPathView, UnreachableDesktop,
                         ::testing::Values(GoneDesktop{"gone after the start", true},
                                           GoneDesktop{"gone before the start", false}),
                         testing_support::NameOfCase());

}  // namespace
