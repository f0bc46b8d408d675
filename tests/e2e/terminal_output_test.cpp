// The terminal backend run in this process on a pseudo-terminal it holds: what reaches the
// terminal for every page byte, what a redraw costs, pictures, resizes and key reads.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "platform/model/console.h"
#include "platform/model/cp437.h"
#include "tests/doubles/headless.h"
#include "platform/terminal/terminal.h"
#include "tests/e2e/pty_harness.h"

namespace {

using Clock = std::chrono::steady_clock;

// Our side of the pseudo-terminal: a thread keeps reading what the backend writes, so the
// backend never blocks on a full terminal.
class BackendOnPty : public ::testing::Test {
 protected:
  int master = -1, slave = -1;
  std::thread reader;
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::string received;  // guarded by mutex
  size_t fed = 0;
  e2e::VirtualScreen screen;

  void SetUp() override {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    setenv("TERM", "xterm-256color", 1);
    e2e::OpenScreen(screen, 80, 25);
    reader = std::thread([this] {
      while (!stop) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 5) <= 0) continue;
        char buf[4096];
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        std::lock_guard<std::mutex> lock(mutex);
        received.append(buf, static_cast<size_t>(n));
      }
    });
    platform::ResetConsole();
    ASSERT_TRUE(platform::StartTerminalOn(slave));
  }

  void TearDown() override {
    platform::StopTerminal();
    platform::UseHeadless();
    stop = true;
    reader.join();
    close(slave);
    close(master);
  }

  size_t ReceivedSize() {
    std::lock_guard<std::mutex> lock(mutex);
    return received.size();
  }

  // All the backend has written so far, once our side has read it: the screen can show the
  // page before the last bytes of its frame (the cursor's) have been read.
  size_t SettledSize() {
    size_t last = ReceivedSize();
    auto quietSince = Clock::now();
    while (Clock::now() - quietSince < std::chrono::milliseconds(100)) {
      pollfd none{};
      poll(&none, 0, 5);
      int pending = 0;
      ioctl(master, FIONREAD, &pending);
      const size_t now = ReceivedSize();
      if (now != last || pending > 0) {
        last = now;
        quietSince = Clock::now();
      }
    }
    return last;
  }

  // Feeds what came so far to the virtual screen until `condition` holds.
  template <typename F>
  bool WaitForScreen(F condition) {
    const auto deadline = Clock::now() + e2e::kDefaultTimeout;
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (fed < received.size()) {
          e2e::Feed(screen, std::string_view(received).substr(fed));
          fed = received.size();
        }
      }
      if (condition()) return true;
      if (Clock::now() > deadline) return false;
      pollfd none{};
      poll(&none, 0, 2);
    }
  }

  bool ScreenShowsPage() {
    for (int r = 1; r <= platform::kRows; ++r) {
      for (int c = 1; c <= platform::kColumns; ++c) {
        const e2e::Cell cell = e2e::CellAt(screen, c, r);
        std::string want;
        platform::AppendUtf8(want, platform::Cp437ToUnicode(platform::CharAt(c, r)));
        const uint8_t attr = platform::AttrAt(c, r);
        if (cell.text != want || e2e::PcForeground(cell) != (attr & 15) ||
            e2e::PcBackground(cell) != ((attr >> 4) & 7)) {
          return false;
        }
      }
    }
    return true;
  }

  void Type(std::string_view bytes) {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
};

// Every byte 0-255 in many attributes, so each glyph is written next to other colours.
void FillWithEveryByte() {
  for (int i = 0; i < platform::kCells; ++i) {
    platform::GotoXY(i % platform::kColumns + 1, i / platform::kColumns + 1);
    const int attr = (i / 256 * 37 + i) % 128;
    platform::TextColor(static_cast<uint8_t>(attr & 15));
    platform::TextBackground(static_cast<uint8_t>(attr >> 4));
    platform::WriteChar(static_cast<uint8_t>(i % 256));
  }
  platform::GotoXY(40, 12);
}

// Bytes a terminal would act on, outside escape sequences and the cursor movements
// CR, LF, BS and TAB; and C1 controls hidden in the UTF-8 text.
std::string Controls(const std::string& out) {
  std::string found;
  for (size_t i = 0; i < out.size(); ++i) {
    const auto b = static_cast<unsigned char>(out[i]);
    if (b == 0x1B && i + 1 < out.size()) {
      const char kind = out[++i];
      if (kind == '[') {
        while (i + 1 < out.size() && !(out[i + 1] >= 0x40 && out[i + 1] <= 0x7E)) ++i;
        ++i;
      } else if (kind == '(' || kind == ')') {
        ++i;
      }
      continue;
    }
    if ((b < 0x20 && b != '\r' && b != '\n' && b != '\b' && b != '\t') || b == 0x7F) {
      found += "C0 " + std::to_string(b) + " at " + std::to_string(i) + "; ";
    } else if (b == 0xC2 && i + 1 < out.size()) {
      const auto next = static_cast<unsigned char>(out[i + 1]);
      if (next >= 0x80 && next < 0xA0) found += "C1 " + std::to_string(next) + " at " + std::to_string(i) + "; ";
    }
  }
  return found;
}

TEST_F(BackendOnPty, EveryPageByteReachesTheTerminalAsItsGlyphAndNeverAsAControl) {
  FillWithEveryByte();
  EXPECT_FALSE(platform::KeyPressed());  // shows the page
  ASSERT_TRUE(WaitForScreen([&] { return ScreenShowsPage(); })) << e2e::ScreenText(screen);
  int column = 0, row = 0;
  e2e::CursorPosition(screen, column, row);
  EXPECT_EQ(column, 40);
  EXPECT_EQ(row, 12);
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(Controls(received), "");
}

TEST_F(BackendOnPty, OnlyChangedCellsAreSentAndNothingBeforeTheProgramWaits) {
  FillWithEveryByte();
  platform::KeyPressed();
  ASSERT_TRUE(WaitForScreen([&] { return ScreenShowsPage(); }));
  const size_t afterFirst = SettledSize();

  // Drawing alone sends nothing: the page goes out when the program waits for a key.
  platform::GotoXY(10, 5);
  platform::TextColor(platform::kYellow);
  platform::Write("AB");
  platform::KeyPressed();  // a test without change of the page between is free, too
  platform::KeyPressed();
  ASSERT_TRUE(WaitForScreen([&] { return e2e::CellAt(screen, 10, 5).text == "A" && e2e::CellAt(screen, 11, 5).text == "B"; }));
  EXPECT_TRUE(ScreenShowsPage());
  // Two cells, their colour and a cursor move: far less than one row of 80 cells.
  EXPECT_LT(ReceivedSize() - afterFirst, 60u);
}

TEST_F(BackendOnPty, APictureStaysUntilResumeThenThePageComesBackWhole) {
  FillWithEveryByte();
  platform::KeyPressed();
  ASSERT_TRUE(WaitForScreen([&] { return ScreenShowsPage(); }));

  platform::TerminalSuspend();
  platform::TerminalWriteRaw("\x1b[H\x1b[2JPICTURE");
  platform::GotoXY(1, 1);
  platform::Write("changed while the picture is up");
  platform::KeyPressed();  // key reads go on but do not draw over the picture
  ASSERT_TRUE(WaitForScreen([&] { return e2e::RowText(screen, 1).substr(0, 7) == "PICTURE"; }));
  EXPECT_FALSE(screen.cursorVisible);

  platform::TerminalResume();
  ASSERT_TRUE(WaitForScreen([&] { return ScreenShowsPage(); })) << e2e::ScreenText(screen);
  EXPECT_TRUE(screen.cursorVisible);
}

TEST_F(BackendOnPty, ResizeToTooSmallShowsTheNoticeAndBackShowsThePage) {
  FillWithEveryByte();
  platform::KeyPressed();
  ASSERT_TRUE(WaitForScreen([&] { return ScreenShowsPage(); }));

  winsize ws{};
  ws.ws_col = 70;
  ws.ws_row = 25;
  e2e::ResizeScreen(screen, 70, 25);
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &ws), 0);
  raise(SIGWINCH);  // this process has no controlling terminal to send it
  platform::KeyPressed();
  ASSERT_TRUE(WaitForScreen([&] {
    return e2e::RowText(screen, 1).find("Terminal de 70x25: tarkino necesita al menos 80x25.") == 0;
  })) << e2e::ScreenText(screen);
  EXPECT_FALSE(platform::KeyPressed()) << "a resize is no key";

  ws.ws_col = 80;
  e2e::ResizeScreen(screen, 80, 25);
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &ws), 0);
  raise(SIGWINCH);
  platform::KeyPressed();
  ASSERT_TRUE(WaitForScreen([&] { return ScreenShowsPage(); })) << e2e::ScreenText(screen);
}

TEST_F(BackendOnPty, KeysAreReadDecodedAndTestedWithoutTakingThem) {
  EXPECT_FALSE(platform::KeyPressed());
  Type("a\x1b[A\x1bOP");
  platform::WaitForKey();
  EXPECT_TRUE(platform::KeyPressed());
  EXPECT_TRUE(platform::KeyPressed()) << "testing took the key";
  EXPECT_EQ(platform::ReadKey(), 'a');
  EXPECT_EQ(platform::ReadKey(), 0);
  EXPECT_EQ(platform::ReadKey(), platform::scan::kUp);
  EXPECT_EQ(platform::ReadKey(), 0);
  EXPECT_EQ(platform::ReadKey(), platform::scan::kF1);

  // A lone Esc comes once nothing has followed it for a moment.
  Type("\x1b");
  EXPECT_EQ(platform::ReadKey(), platform::kKeyEsc);
  Type("ñ\r");
  EXPECT_EQ(platform::ReadKey(), 164);
  EXPECT_EQ(platform::ReadKey(), platform::kKeyEnter);
  EXPECT_FALSE(platform::KeyPressed());
}

TEST_F(BackendOnPty, PixelSizeIsWhatTheTerminalReports) {
  int width = -1, height = -1;
  platform::TerminalPixelSize(width, height);
  EXPECT_EQ(width, 0);  // not told: unknown
  EXPECT_EQ(height, 0);
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 25;
  ws.ws_xpixel = 800;
  ws.ws_ypixel = 500;
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &ws), 0);
  platform::TerminalPixelSize(width, height);
  EXPECT_EQ(width, 800);
  EXPECT_EQ(height, 500);
}

TEST_F(BackendOnPty, StopLeavesNoKeyBehindAndPutsTheModesBack) {
  Type("typed ahead");
  platform::WaitForKey();
  Type("more");
  pollfd arrived{slave, POLLIN, 0};
  ASSERT_EQ(poll(&arrived, 1, static_cast<int>(e2e::kDefaultTimeout.count())), 1);
  platform::StopTerminal();
  EXPECT_FALSE(platform::TerminalActive());
  int waiting = -1;
  ASSERT_EQ(ioctl(slave, FIONREAD, &waiting), 0);
  EXPECT_EQ(waiting, 0);
  termios t{};
  ASSERT_EQ(tcgetattr(slave, &t), 0);
  EXPECT_NE(t.c_lflag & ICANON, 0u) << "the terminal is left raw";
  EXPECT_NE(t.c_lflag & ECHO, 0u);
  ASSERT_TRUE(WaitForScreen([&] { return !screen.altScreen; }));
}

}  // namespace
