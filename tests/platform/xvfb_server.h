// An X server of the test's own (Xvfb) on a free display, for tests of the window.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include <X11/Xlib.h>

namespace xvfb {

constexpr auto kCap = std::chrono::seconds(20);

// An X server of its own on a free display: Xvfb picks the number and tells it on a pipe.
struct XServer {
  pid_t pid = -1;
  std::string display;
  // Starts Xvfb on display `number`. A display number is claimed through its lock file, so a
  // server started at the same moment elsewhere on the machine cannot take the same one:
  // the second server ends at once and the caller tries another number.
  bool Start(int number) {
    display = ":" + std::to_string(number);
    pid = fork();
    if (pid == 0) {
      const int devnull = open("/dev/null", O_WRONLY);
      if (devnull >= 0) {
        dup2(devnull, 1);
        dup2(devnull, 2);
      }
      execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1400x1100x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    if (pid < 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + kCap;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;  // the display was taken, or Xvfb could not start
        return false;
      }
      if (Owns()) {
        if (Display* d = XOpenDisplay(display.c_str())) {
          XCloseDisplay(d);
          return true;
        }
      }
      pollfd none{-1, 0, 0};
      poll(&none, 0, 50);
    }
    return false;
  }
  // The display is this server's own: its lock file names this process.
  bool Owns() const {
    std::ifstream lock("/tmp/.X" + display.substr(1) + "-lock");
    long owner = 0;
    lock >> owner;
    return owner == pid;
  }
  void Stop() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    pid = -1;
  }
  ~XServer() { Stop(); }
};

// Starts a server on some free display; false when Xvfb is missing or never starts.
inline bool StartOwnServer(XServer& server) {
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) return false;
  for (int attempt = 0; attempt < 40; ++attempt) {
    if (server.Start(100 + static_cast<int>((getpid() + 37 * attempt) % 800))) return true;
    server.Stop();
  }
  return false;
}

}  // namespace xvfb
