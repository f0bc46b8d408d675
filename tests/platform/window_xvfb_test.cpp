// The window on a real X server (Xvfb): the start-up probe chooses it, and a screenshot of the
// screen shows the raster where the window is.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <fstream>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/model/graphics.h"
#include "platform/presenters/graphics_probe.h"
#include "tests/doubles/headless.h"
#include "platform/presenters/presenter_output.h"
#include "platform/presenters/presenter_window.h"
#include "tests/platform/xvfb_server.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// SDL opens a D-Bus connection whose library keeps one buffer to the end of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

using xvfb::kCap;
using xvfb::XServer;

// The screen's pixels in the rectangle, read from the X server.
bool Screenshot(Display* d, int x, int y, int w, int h, platform::RgbImage& out) {
  XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  out.width = w;
  out.height = h;
  out.rgb.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) {
      const unsigned long p = XGetPixel(image, i, j);
      const size_t at = (static_cast<size_t>(j) * static_cast<size_t>(w) + static_cast<size_t>(i)) * 3;
      out.rgb[at] = static_cast<uint8_t>((p & image->red_mask) >> 16);
      out.rgb[at + 1] = static_cast<uint8_t>((p & image->green_mask) >> 8);
      out.rgb[at + 2] = static_cast<uint8_t>(p & image->blue_mask);
    }
  }
  XDestroyImage(image);
  return true;
}

TEST(WindowOnXvfbTest, TheProbeChoosesTheWindowAndTheScreenShowsTheRaster) {
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
  XServer server;
  if (!xvfb::StartOwnServer(server)) GTEST_SKIP() << "Xvfb could not start a display of its own on this machine";
  setenv("DISPLAY", server.display.c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  // The server takes its first clients a moment after it names its display, and a busy
  // machine can take longer before it answers everything a desktop driver asks of it.
  const auto ready = std::chrono::steady_clock::now() + kCap;
  bool present = false;
  while (!(present = platform::WindowDisplayPresent()) && std::chrono::steady_clock::now() < ready) {
    pollfd none{-1, 0, 0};
    poll(&none, 0, 100);
  }
  ASSERT_TRUE(present) << "SDL never took the Xvfb display as a desktop";

  platform::GraphicsSurface g;
  platform::ResetSurface(g);
  const platform::GraphicsPoint figure[] = {{500, 140}, {540, 140}, {540, 200}, {500, 200}, {480, 180}, {480, 160}};
  platform::FillPolygon(g, figure);
  platform::SetLineStyle(g, platform::LineStyle::Dotted, 3);
  platform::Line(g, 0, 100, 640, 100);
  platform::OutTextXY(g, 470, 335, "<RC>- Ciclo siguiente");

  platform::UseHeadless();
  const platform::GraphicsPresenter p = platform::WindowPresenter();
  p.open();
  ASSERT_FALSE(platform::WindowFellBack()) << platform::WindowFallBackReason();
  p.show(g);
  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(platform::WindowGeometry(x, y, w, h));
  EXPECT_EQ(w, 1280);  // twice 640 x 350 fits 1400 x 1100
  EXPECT_EQ(h, 700);
  const platform::RgbImage expected = platform::ScaleSurface(g, w, h);

  Display* d = XOpenDisplay(server.display.c_str());
  ASSERT_NE(d, nullptr);
  // The window is mapped and drawn asynchronously: look until the screen shows it.
  platform::RgbImage shot;
  bool same = false;
  const auto deadline = std::chrono::steady_clock::now() + kCap;
  while (!same && std::chrono::steady_clock::now() < deadline) {
    p.show(g);  // answers the window's expose events too
    XSync(d, False);
    if (Screenshot(d, x, y, w, h, shot)) same = shot.rgb == expected.rgb;
    if (!same) {
      pollfd none{-1, 0, 0};
      poll(&none, 0, 50);
    }
  }
  XCloseDisplay(d);
  EXPECT_TRUE(same) << "the screen never showed the raster at " << x << "," << y;
  p.close();
  EXPECT_FALSE(platform::WindowGeometry(x, y, w, h));
  unsetenv("DISPLAY");
}

// What the pictures in the terminal wrote, once the window fell back to them.
std::string gTerminalBytes;
int gSuspends = 0, gResumes = 0;

TEST(WindowOnXvfbTest, AServerThatGoesAwayLeavesThePictureToTheTerminal) {
  XServer server;
  if (!xvfb::StartOwnServer(server)) GTEST_SKIP() << "Xvfb could not start a display of its own on this machine";
  setenv("DISPLAY", server.display.c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  const auto ready = std::chrono::steady_clock::now() + kCap;
  bool present = false;
  while (!(present = platform::WindowDisplayPresent()) && std::chrono::steady_clock::now() < ready) {
    pollfd none{-1, 0, 0};
    poll(&none, 0, 100);
  }
  ASSERT_TRUE(present) << "SDL never took the Xvfb display as a desktop";
  platform::PictureTerminal t;
  t.suspend = [] { ++gSuspends; };
  t.write = [](std::string_view b) { gTerminalBytes += b; };
  t.resume = [] { ++gResumes; };
  t.pixelSize = [](int& w, int& h) { w = h = 0; };
  platform::SetPictureTerminal(t);

  platform::GraphicsSurface g;
  platform::OutTextXY(g, 470, 335, "<RC>- Ciclo siguiente");
  platform::UseHeadless();
  const platform::GraphicsPresenter p = platform::WindowPresenter();
  p.open();
  ASSERT_FALSE(platform::WindowFellBack()) << platform::WindowFallBackReason();
  p.show(g);
  EXPECT_EQ(gSuspends, 0);  // the text page stays, with the hint

  server.Stop();
  // The next look at the window finds the display gone: the picture is then in braille, and
  // the key comes from the terminal.
  platform::HeadlessKeys("\r");
  EXPECT_EQ(p.readKey(), 13);
  EXPECT_TRUE(platform::WindowFellBack());
  EXPECT_TRUE(platform::WindowDisplayLost());
  EXPECT_EQ(gSuspends, 1);
  EXPECT_NE(gTerminalBytes.find("<RC>- Ciclo siguiente"), std::string::npos);
  platform::OutTextXY(g, 5, 335, "ESTADO : ");
  p.show(g);
  EXPECT_NE(gTerminalBytes.find("ESTADO : "), std::string::npos);
  p.close();
  EXPECT_EQ(gResumes, 1);

  // The next picture goes straight to the terminal.
  gTerminalBytes.clear();
  p.open();
  EXPECT_TRUE(platform::WindowFellBack());
  p.show(g);
  EXPECT_NE(gTerminalBytes.find("ESTADO : "), std::string::npos);
  p.close();
  platform::SetPictureTerminal(platform::RealPictureTerminal());
  unsetenv("DISPLAY");
}

}  // namespace
