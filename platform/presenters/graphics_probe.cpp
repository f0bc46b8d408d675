// The start-up probe of the terminal's graphics and the desktop's display.
#include "platform/presenters/graphics_probe.h"

#include <SDL.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/presenters/presenter_braille.h"
#include "platform/presenters/presenter_kitty.h"
#include "platform/presenters/presenter_sixel.h"
#include "platform/presenters/presenter_window.h"

namespace platform {
namespace {

// At start-up this asks the terminal which graphics it can show, looks at the desktop if it can
// show none, and makes the matching presenter current. ProbeGraphics drives the rest:
// QueryTerminal sends the query and gathers bytes, ParseTerminalReplies turns them into flags, and
// ChooseGraphics ranks the flags together with the result of WindowDisplayPresent. The functions
// keep no state of their own between calls; the lasting effect is the presenter set at the end. A
// step that fails leaves its flags false, so the choice slides towards braille.
bool WriteAllBytes(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

}  // namespace

// QueryTerminal calls this again on the whole answer after each read, so a reply split over two
// reads counts once its rest has come. Bytes outside the two known forms, such as typed keys, are
// stepped over.
TerminalReplies ParseTerminalReplies(std::string_view bytes) {
  TerminalReplies r;
  size_t at = 0;
  while ((at = bytes.find('\x1b', at)) != std::string_view::npos) {
    if (bytes.substr(at, 3) == "\x1b_G") {
      // ESC _ G keys ; message ESC backslash
      const size_t end = bytes.find("\x1b\\", at + 3);
      // The terminator has not come yet, so what follows may still be the body of this reply.
      if (end == std::string_view::npos) break;
      const std::string_view body = bytes.substr(at + 3, end - at - 3);
      const size_t semi = body.find(';');
      if (semi != std::string_view::npos) {
        const std::string_view keys = body.substr(0, semi);
        const std::string_view message = body.substr(semi + 1);
        bool ours = false;
        size_t k = 0;
        while (k <= keys.size()) {
          const size_t comma = std::min(keys.find(',', k), keys.size());
          // Each key is compared whole between its commas, so "i=310" does not pass for "i=31". In
          // "i=31,p=1" the first turn compares four characters and moves k to 5.
          ours = ours || keys.substr(k, comma - k) == "i=31";
          k = comma + 1;
        }
        r.kittyOk = r.kittyOk || (ours && message == "OK");
      }
      at = end + 2;
    } else if (bytes.substr(at, 3) == "\x1b[?") {
      // ESC [ ? Pc ; Ps ; ... c
      size_t i = at + 3;
      int index = 0;
      int value = 0;
      bool digits = false;
      bool sixel = false;
      while (i < bytes.size()) {
        const char ch = bytes[i];
        if (ch >= '0' && ch <= '9') {
          // The cap keeps a long run of digits from overflowing the int.
          value = std::min(value * 10 + (ch - '0'), 100000);
          digits = true;
        } else if (ch == ';' || ch == 'c') {
          // The first parameter names the terminal's class, not a feature, so it is passed over.
          // In ESC [ ? 62 ; 4 c the 62 has index 0 and the 4 has index 1, which sets sixel; ESC [
          // ? 4 c alone does not.
          if (digits && index > 0 && value == 4) sixel = true;
          ++index;
          value = 0;
          digits = false;
          if (ch == 'c') break;
        } else {
          break;
        }
        ++i;
      }
      // Without the closing c this is another kind of reply or one cut short: no flag is set and
      // the search goes on behind its introducer.
      if (i < bytes.size() && bytes[i] == 'c') {
        r.attributesSeen = true;
        r.sixel = r.sixel || sixel;
        at = i + 1;
      } else {
        at += 3;
      }
    } else {
      ++at;
    }
  }
  return r;
}

bool InsideMultiplexer() {
  if (EnvSet("TMUX") || EnvSet("STY")) return true;
  const char* term = std::getenv("TERM");
  const std::string_view t = term != nullptr ? term : "";
  return t.starts_with("screen") || t.starts_with("tmux");
}

std::string_view ProbeQuery(bool insideMultiplexer) {
  return insideMultiplexer ? kAttributesQuery : kGraphicsQuery;
}

TerminalReplies QueryTerminal(int inFd, int outFd, int capMilliseconds, std::string_view query) {
  TerminalReplies replies;
  termios saved{};
  if (tcgetattr(inFd, &saved) != 0) return replies;
  termios raw = saved;
  // Without ICANON the reply can be read though no newline ends it, and without ECHO it does not
  // appear on the screen. Signal keys keep working, as ISIG is untouched.
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  // With VMIN and VTIME at 0, read returns at once; the waiting is left to poll, which knows the
  // deadline.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(inFd, TCSANOW, &raw) != 0) return replies;
  // One fixed deadline covers the whole exchange. Each turn waits only for what is left of it, so
  // replies that trickle in, or repeated signals, cannot stretch the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(capMilliseconds);
  std::string answer;
  if (WriteAllBytes(outFd, query)) {
    while (!replies.attributesSeen) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) break;
      pollfd p{inFd, POLLIN, 0};
      const int ready = poll(&p, 1, static_cast<int>(left));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      char buf[256];
      const ssize_t n = read(inFd, buf, sizeof buf);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) break;
      answer.append(buf, static_cast<size_t>(n));
      replies = ParseTerminalReplies(answer);
    }
  }
  // Reached after an answer, a timeout and a failed write alike. TCSANOW does not discard unread
  // input, so a late answer stays there for the next reader.
  tcsetattr(inFd, TCSANOW, &saved);
  return replies;
}

bool WindowDisplayPresent() {
  if (!EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY")) return false;
  PrepareSdl();
  const QuietLibraries quiet;  // a desktop that cannot be reached must not print on the terminal
  bool desktop = false;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
    const char* driver = SDL_GetCurrentVideoDriver();
    desktop = driver != nullptr && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0);
  }
  // All of SDL is shut down even when it started well; the window presenter starts it afresh when
  // it opens. The quiet object lives until the return, so it covers the shutdown too.
  SDL_Quit();
  return desktop;
}

GraphicsKind ChooseGraphics(const TerminalReplies& replies, bool windowDisplay) {
  // The order of the tests is the preference: a terminal that reports both kitty and sixel gets
  // kitty.
  if (replies.kittyOk) return GraphicsKind::Kitty;
  if (replies.sixel) return GraphicsKind::Sixel;
  if (windowDisplay) return GraphicsKind::Window;
  return GraphicsKind::Braille;
}

GraphicsPresenter PresenterFor(GraphicsKind kind) {
  switch (kind) {
    case GraphicsKind::Kitty: return KittyPresenter();
    case GraphicsKind::Sixel: return SixelPresenter();
    case GraphicsKind::Window: return WindowPresenter();
    case GraphicsKind::Braille: return BraillePresenter();
  }
  // Reached only by a value outside the enumerators.
  return BraillePresenter();
}

GraphicsKind ProbeGraphics() {
  TerminalReplies replies;
  // With either end redirected nothing is sent, and the empty replies leave only the window or
  // braille.
  if (isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0) {
    replies = QueryTerminal(STDIN_FILENO, STDOUT_FILENO, kProbeCapMilliseconds, ProbeQuery(InsideMultiplexer()));
  }
  // Only where the terminal shows no pixels is the desktop asked.
  const bool window = !replies.kittyOk && !replies.sixel && WindowDisplayPresent();
  const GraphicsKind kind = ChooseGraphics(replies, window);
  SetGraphicsPresenter(PresenterFor(kind));
  return kind;
}

}  // namespace platform
