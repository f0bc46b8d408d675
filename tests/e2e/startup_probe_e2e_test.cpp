// The start-up question to the terminal, in the whole program: on a terminal that answers
// nothing the first screen does not wait for answers, answers that come late never reach the
// program as keys, and inside tmux the question leaves the pane's title alone.
#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/presenters/graphics_probe.h"
#include "tests/e2e/pty_harness.h"
#include "tests/platform/test_dir.h"

namespace {

constexpr const char* kWelcome = "BIENVENIDO AL SIMULADOR DE TARKINO";
constexpr const char* kNamePrompt = "Nombre del fichero fuente (.TRK) :";
// What a kitty terminal, an xterm with sixel and a terminal that knows no kitty graphics send.
constexpr std::string_view kLateAnswers =
    "\x1b_Gi=31;OK\x1b\\\x1b[?62;4;22c\x1b_Gi=31;ENOTSUPPORTED:no graphics\x1b\\\x1b[?1;2c";

// The rows where two screens differ, as "row N: now | before" lines.
std::string Differences(const std::string& now, const std::string& before) {
  std::string out;
  size_t a = 0, b = 0;
  for (int row = 1; a < now.size() || b < before.size(); ++row) {
    const size_t ea = std::min(now.find('\n', a), now.size()), eb = std::min(before.find('\n', b), before.size());
    const std::string ra = now.substr(a, ea - a), rb = before.substr(b, eb - b);
    if (ra != rb) out += "row " + std::to_string(row) + ": " + ra + " | " + rb + "\n";
    a = ea + 1;
    b = eb + 1;
  }
  return out;
}

// A terminal that answers nothing.
e2e::StartOptions Bare(const testing_support::ScratchDir& dir) {
  e2e::StartOptions o;
  o.workDir = dir.path.string();
  o.answerQueries = false;
  o.extraEnv = {"TMUX=", "STY="};  // not inside a multiplexer, even when the tests run in one
  return o;
}

TEST(StartupProbe, ABareTerminalGetsTheFirstScreenWithinTheProbesBound) {
  // The one wait before the first screen is the probe's: at most a fifth of a second.
  static_assert(platform::kProbeCapMilliseconds <= 200);
  testing_support::ScratchDir dir;
  e2e::Session s;
  ASSERT_TRUE(e2e::Start(s, Bare(dir)));
  ASSERT_TRUE(e2e::WaitForText(s, 11, kWelcome)) << e2e::ScreenText(s);
  // It did ask (kitty graphics and the device attributes, outside a multiplexer), and no
  // answer came.
  EXPECT_NE(s.output.find(platform::kGraphicsQuery), std::string::npos);
  e2e::SendKey(s, e2e::Key::Enter);
  ASSERT_TRUE(e2e::WaitForText(s, 13, kNamePrompt)) << e2e::ScreenText(s);
  e2e::SendKey(s, e2e::Key::Esc);
  ASSERT_TRUE(e2e::WaitForExit(s));
  EXPECT_EQ(e2e::ExitCode(s), 0);
}

TEST(StartupProbe, AnswersThatComeLateAreNotKeys) {
  testing_support::ScratchDir dir;
  e2e::Session s;
  ASSERT_TRUE(e2e::Start(s, Bare(dir)));
  ASSERT_TRUE(e2e::WaitForText(s, 11, kWelcome)) << e2e::ScreenText(s);
  // Late at the welcome box: had they been keys, none of them is Enter, so the box stays.
  e2e::SendBytes(s, kLateAnswers);
  ASSERT_TRUE(e2e::WaitForKeysRead(s)) << e2e::ScreenText(s);
  EXPECT_NE(e2e::RowText(s, 11).find(kWelcome), std::string::npos) << e2e::ScreenText(s);
  e2e::SendKey(s, e2e::Key::Enter);
  ASSERT_TRUE(e2e::WaitForText(s, 13, kNamePrompt)) << e2e::ScreenText(s);

  // The welcome box is gone once its last row shows the panels again, like the row above it.
  ASSERT_TRUE(e2e::WaitFor(s, [&] { return e2e::RowText(s, 19) == e2e::RowText(s, 18); })) << e2e::ScreenText(s);

  // Late at the name prompt, where every printable key shows: the field stays empty.
  const std::string before = e2e::ScreenText(s);
  e2e::SendBytes(s, kLateAnswers);
  ASSERT_TRUE(e2e::WaitForKeysRead(s)) << e2e::ScreenText(s);
  EXPECT_EQ(Differences(e2e::ScreenText(s), before), "");
  // Answers cut across reads are swallowed the same.
  for (size_t at = 0; at < kLateAnswers.size(); at += 5) e2e::SendBytes(s, kLateAnswers.substr(at, 5));
  ASSERT_TRUE(e2e::WaitForKeysRead(s)) << e2e::ScreenText(s);
  EXPECT_EQ(Differences(e2e::ScreenText(s), before), "");

  // The keys typed after them are all there, in the field (from column 46), and nothing else.
  const std::vector<e2e::Cell> cellsBefore = e2e::ScreenCells(s.screen);
  e2e::SendText(s, "AB");
  ASSERT_TRUE(e2e::WaitFor(s, [&] { return e2e::CellAt(s, 47, 13).text == "B"; })) << e2e::ScreenText(s);
  std::vector<e2e::Cell> expected = cellsBefore;
  expected[12 * 80 + 45].text = "A";
  expected[12 * 80 + 46].text = "B";
  std::vector<e2e::Cell> now = e2e::ScreenCells(s.screen);
  for (e2e::Cell* c : {&expected[12 * 80 + 45], &expected[12 * 80 + 46]}) {
    const size_t at = static_cast<size_t>(c - expected.data());
    c->fg = now[at].fg, c->bg = now[at].bg, c->bold = now[at].bold, c->reverse = now[at].reverse;
  }
  EXPECT_TRUE(now == expected) << e2e::ScreenText(s);
  e2e::SendKey(s, e2e::Key::Esc);
  ASSERT_TRUE(e2e::WaitForExit(s));
}

// ---- inside tmux ----

// Runs a command and gives its standard output, without the last line end.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    std::array<char, 4096> buf{};
    size_t n = 0;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    pclose(p);
  }
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string Quoted(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A tmux server of the test's own (its own socket, no configuration), ended with the test.
struct Tmux {
  std::string socket;
  std::string Run(const std::string& arguments) const {
    return Output("env -u TMUX tmux -S " + Quoted(socket) + " " + arguments + " 2>&1");
  }
  ~Tmux() {
    if (!socket.empty()) Run("kill-server");
  }
};

TEST(StartupProbe, InsideTmuxThePaneTitleStaysAsItWas) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  testing_support::ScratchDir dir;
  Tmux tmux;
  tmux.socket = dir / "tmux.sock";
  // The program waits for a line first, so that the title is read before it asks anything.
  const std::string start = "cd " + Quoted(dir.path.string()) + " && read go && exec " + Quoted(TARKINO_PROGRAM_UNDER_TEST);
  const std::string made =
      tmux.Run("-f /dev/null new-session -d -x 80 -y 25 -s probe " + Quoted("sh -c " + Quoted(start)));
  ASSERT_EQ(made, "") << "tmux could not start a session";
  const std::string title = tmux.Run("display -p -t probe '#{pane_title}'");
  ASSERT_FALSE(title.empty());

  tmux.Run("send-keys -t probe Enter");
  const auto deadline = std::chrono::steady_clock::now() + e2e::kDefaultTimeout;
  std::string screen;
  while ((screen = tmux.Run("capture-pane -p -t probe")).find(kWelcome) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    poll(nullptr, 0, 20);
  }
  ASSERT_NE(screen.find(kWelcome), std::string::npos) << screen;
  EXPECT_EQ(tmux.Run("display -p -t probe '#{pane_title}'"), title);

  // The program goes on as anywhere else: Enter, then Esc at the name prompt ends it.
  tmux.Run("send-keys -t probe Enter");
  while ((screen = tmux.Run("capture-pane -p -t probe")).find(kNamePrompt) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    poll(nullptr, 0, 20);
  }
  ASSERT_NE(screen.find(kNamePrompt), std::string::npos) << screen;
  EXPECT_EQ(tmux.Run("display -p -t probe '#{pane_title}'"), title);
}

}  // namespace
