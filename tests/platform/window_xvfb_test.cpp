// The window on a real X server (Xvfb): the start-up probe chooses it, and a screenshot of the
// screen shows the raster where the window is.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/graphics.h"
#include "platform/graphics_probe.h"
#include "platform/headless.h"
#include "platform/presenter_window.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// SDL opens a D-Bus connection whose library keeps one buffer to the end of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

constexpr auto kCap = std::chrono::seconds(20);

// An X server of its own on a free display: Xvfb picks the number and tells it on a pipe.
struct XServer {
  pid_t pid = -1;
  std::string display;
  bool Start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid = fork();
    if (pid == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1400x1100x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + kCap;
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      char buf[32];
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) return false;
    display = ":" + number.substr(0, number.find('\n'));
    return true;
  }
  ~XServer() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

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
  XServer server;
  ASSERT_TRUE(server.Start()) << "Xvfb did not start";
  setenv("DISPLAY", server.display.c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  // The server takes its first clients a moment after it names its display.
  const auto ready = std::chrono::steady_clock::now() + kCap;
  Display* first = nullptr;
  while ((first = XOpenDisplay(server.display.c_str())) == nullptr && std::chrono::steady_clock::now() < ready) {
    pollfd none{-1, 0, 0};
    poll(&none, 0, 50);
  }
  ASSERT_NE(first, nullptr) << "Xvfb takes no client";
  XCloseDisplay(first);
  EXPECT_TRUE(platform::WindowDisplayPresent());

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
  ASSERT_FALSE(platform::WindowFellBack());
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

}  // namespace
