// What typical keystrokes cost on the wire: the bytes the real program writes to its terminal
// for a memory-cursor move, a step, a run, a typed character and a page down in the editor.
// Only changed cells go out, and a run sends nothing while it runs until its box is due. The
// bounds are the figures measured on the ncurses backend plus a margin, so that a change that
// makes the program send more does not go unnoticed.
#include <gtest/gtest.h>

#include <poll.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/program_on_disk.h"
#include "tests/e2e/pty_harness.h"
#include "tests/platform/test_dir.h"

namespace {

using e2e::Key;
using namespace e2e_programs;

// At 0 three nested countdowns: hundreds of billions of instructions, no state twice. At
// 17 one countdown of 4095 that halts. Then 40 lines of comment, so that the editor has
// more than a window of text.
void WriteCountdowns(const testing_support::ScratchDir& dir) {
  std::vector<Line> lines = {
      Code("A   LD /100", Op(LD, 100)), Code("    DEC", Op(DEC)),   Code("    ST /100", Op(ST, 100)),
      Code("    BZ /5", Op(BZ, 5)),     Code("    BR /0", Op(BR, 0)), Code("    LD /101", Op(LD, 101)),
      Code("    DEC", Op(DEC)),         Code("    ST /101", Op(ST, 101)), Code("    BZ /10", Op(BZ, 10)),
      Code("    BR /0", Op(BR, 0)),     Code("    LD /102", Op(LD, 102)), Code("    DEC", Op(DEC)),
      Code("    ST /102", Op(ST, 102)), Code("    BZ /15", Op(BZ, 15)), Code("    BR /0", Op(BR, 0)),
      Code("    HALT", Op(HALT)),       Code("    HALT", Op(HALT)),
      Code("C   LD /103", Op(LD, 103)), Code("    DEC", Op(DEC)),   Code("    ST /103", Op(ST, 103)),
      Code("    BZ /22", Op(BZ, 22)),   Code("    BR /17", Op(BR, 17)), Code("    HALT", Op(HALT)),
  };
  for (int i = 0; i < 40; ++i) lines.push_back({"; comentario " + std::to_string(i + 1)});
  WriteProgram(dir, "CUENTA", lines, {{100, 4095}, {101, 4095}, {102, 4095}, {103, 4095}});
}

class ScreenBytes : public ::testing::Test {
 protected:
  testing_support::ScratchDir dir;
  e2e::Session s;
  size_t mark = 0;

  bool WaitRow(int row, const std::string& text) {
    const bool ok = e2e::WaitForText(s, row, text);
    if (!ok) ADD_FAILURE() << "row " << row << " never showed \"" << text << "\":\n" << e2e::ScreenText(s);
    return ok;
  }
  bool Has(int row, const std::string& text) { return e2e::RowText(s, row).find(text) != std::string::npos; }
  // The program has read every key and waits for the next, and all it wrote before it
  // began to wait has been taken in.
  void Settle() {
    ASSERT_TRUE(e2e::WaitForKeysRead(s)) << e2e::ScreenText(s);
    Drain();
  }
  // Takes in whatever the program has written and not yet been read: the rest of a write
  // that the terminal handed over in pieces.
  void Drain() {
    for (;;) {
      pollfd p{s.master, POLLIN, 0};
      if (s.outputClosed || poll(&p, 1, 0) <= 0) break;
      int looks = 0;
      e2e::WaitFor(s, [&] { return looks++ > 0; });
    }
  }
  // Bytes written since the last call; `last` keeps them for a failure message.
  std::string last;
  size_t Since() {
    last = s.output.substr(mark);
    mark = e2e::BytesWritten(s);
    return last.size();
  }
  size_t Cost(Key key) {
    Since();
    e2e::SendKey(s, key);
    Settle();
    return Since();
  }
  size_t Cost(const std::string& keys) {
    Since();
    e2e::SendText(s, keys);
    Settle();
    return Since();
  }
  void OpenCountdowns(std::vector<std::string> env = {}) {
    WriteCountdowns(dir);
    e2e::StartOptions o;
    o.workDir = dir.path.string();
    o.extraEnv = std::move(env);
    ASSERT_TRUE(e2e::Start(s, o));
    ASSERT_TRUE(WaitRow(11, "BIENVENIDO AL SIMULADOR DE TARKINO"));
    e2e::SendKey(s, Key::Enter);
    ASSERT_TRUE(WaitRow(13, "Nombre del fichero fuente (.TRK) :"));
    e2e::SendText(s, "CUENTA");
    e2e::SendKey(s, Key::Enter);
    ASSERT_TRUE(WaitRow(25, "Programa : CUENTA.TRK"));
    Settle();
  }
  std::string Registers() {
    std::string t;
    for (int c = 17; c < 47; ++c) t += e2e::CellAt(s, c, 23).text;
    return t;
  }
};

// Measured on the ncurses backend (xterm-256color, 80 x 25); the bounds leave room for a
// few cursor moves more, not for a row sent again.
struct Bound {
  const char* what;
  size_t measured, limit;
};
constexpr Bound kCursorDown{"memory cursor down", 76, 100};
constexpr Bound kCursorUp{"memory cursor up", 76, 100};
constexpr Bound kStep{"a step (the execution panel moves on by a row)", 658, 800};
constexpr Bound kRunningBox{"a long run, up to and with its running box", 478, 560};
// All of the count's digits may change between two updates on a busy machine.
constexpr Bound kRunningCount{"the running box's count, updated", 60, 100};
constexpr Bound kShortRun{"a run of 20,000 instructions to HALT, with the HALT notice", 1107, 1300};
constexpr Bound kTypedCharacter{"a character typed in the editor, NO_COLOR", 61, 80};
constexpr Bound kPageDown{"a page down in the editor (22 new rows of text), NO_COLOR", 517, 650};
// In colours a key typed at a line's start sends the line's colour changes again (each one
// a foreground and a background, 10 or 11 bytes).
constexpr Bound kTypedColoured{"a character typed in the editor, in colours", 111, 140};
constexpr Bound kPageDownColoured{"a page down in the editor (22 new rows of text), in colours", 527, 650};

// The bytes with escapes and control bytes made visible.
std::string Visible(const std::string& bytes) {
  std::string t;
  for (char c : bytes) {
    if (c == '\x1b') {
      t += "\\e";
    } else if (static_cast<unsigned char>(c) < 32) {
      t += '^';
      t += static_cast<char>(c + 64);
    } else {
      t += c;
    }
  }
  return t;
}

void ExpectWithin(size_t bytes, const Bound& b, const std::string& sent) {
  EXPECT_LE(bytes, b.limit) << b.what << ": " << bytes << " bytes (measured " << b.measured
                            << "):\n" << Visible(sent);
  EXPECT_GT(bytes, 0u) << b.what << " sent nothing: the screen did not change";
  std::printf("  %-62s %5zu bytes\n", b.what, bytes);
}

TEST_F(ScreenBytes, SimulatorKeysSendOnlyWhatChanged) {
  OpenCountdowns();
  ExpectWithin(Cost(Key::Down), kCursorDown, last);
  ExpectWithin(Cost(Key::Up), kCursorUp, last);
  const std::string before = Registers();
  ExpectWithin(Cost("a"), kStep, last);
  EXPECT_NE(Registers(), before);
}

TEST_F(ScreenBytes, ARunSendsNothingUntilItsBoxAndThenOnlyTheCount) {
  OpenCountdowns();
  const std::string registers = Registers();
  Since();
  e2e::SendText(s, "j");
  const std::string bottom = "└" + [] {
    std::string line;
    for (int i = 0; i < 48; ++i) line += "─";
    return line;
  }() + "┘";
  ASSERT_TRUE(e2e::WaitFor(s, [&] { return Has(15, bottom) && Has(14, "Instrucciones ejecutadas"); }))
      << e2e::ScreenText(s);
  Drain();
  EXPECT_TRUE(Has(13, "│ Ejecutando...  Pulse una tecla para detenerlo. │")) << e2e::ScreenText(s);
  // Up to the box, the run sent nothing else: the registers and panels are as they were,
  // and the bytes are those of the box alone.
  EXPECT_EQ(Registers(), registers);
  ExpectWithin(Since(), kRunningBox, last);
  const std::string count = e2e::RowText(s, 14);
  ASSERT_TRUE(e2e::WaitFor(s, [&] { return e2e::RowText(s, 14) != count; }));
  Drain();
  ExpectWithin(Since(), kRunningCount, last);
  e2e::SendText(s, "q");
  ASSERT_TRUE(WaitRow(14, "Ejecución interrumpida"));
  e2e::SendKey(s, Key::Esc);
  Settle();
  EXPECT_NE(Registers(), registers);
}

TEST_F(ScreenBytes, ARunThatEndsSendsOnlyItsResult) {
  OpenCountdowns();
  ASSERT_GT(Cost("gCP\r17\r"), 0u);
  ASSERT_EQ(Registers(), "CP :   17 0021   A :    0 0000");
  ExpectWithin(Cost("j"), kShortRun, last);
  EXPECT_TRUE(Has(3, "TARKINO  SE HA DETENIDO")) << e2e::ScreenText(s);
  EXPECT_EQ(Registers(), "CP :    0 0000   A :    0 0000");
}

class EditorBytes : public ScreenBytes, public ::testing::WithParamInterface<bool> {};

TEST_P(EditorBytes, EditorKeysSendOnlyWhatChanged) {
  const bool colours = GetParam();
  OpenCountdowns(colours ? std::vector<std::string>{} : std::vector<std::string>{"NO_COLOR=1"});
  e2e::SendText(s, "e");
  ASSERT_TRUE(WaitRow(25, "CUENTA.TRK"));
  ASSERT_TRUE(WaitRow(2, "A   LD /100"));
  Settle();
  // The label in colour, or in the text's own with NO_COLOR.
  EXPECT_EQ(e2e::PcForeground(e2e::CellAt(s, 2, 2)), colours ? 11 : 7);
  ExpectWithin(Cost("x"), colours ? kTypedColoured : kTypedCharacter, last);
  EXPECT_TRUE(Has(2, "xA   LD /100")) << e2e::RowText(s, 2);
  // The first page down takes the cursor to the window's last line; the second shows the
  // next page.
  ASSERT_GT(Cost(Key::PgDn), 0u);
  EXPECT_TRUE(Has(25, "Lin.  23")) << e2e::RowText(s, 25);
  ExpectWithin(Cost(Key::PgDn), colours ? kPageDownColoured : kPageDown, last);
  EXPECT_TRUE(Has(25, "Lin.  45")) << e2e::RowText(s, 25);
  EXPECT_FALSE(Has(2, "A   LD /100")) << e2e::ScreenText(s);
}

INSTANTIATE_TEST_SUITE_P(Colours, EditorBytes, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "InColours" : "NoColor"; });

}  // namespace
