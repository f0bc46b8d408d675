// The window presenter on SDL2: a window surface filled with the scaled picture, its key events.
#include "platform/presenters/presenter_window.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/model/console.h"
#include "platform/model/cp437.h"
#include "platform/presenters/presenter_braille.h"
#include "platform/presenters/presenter_output.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>

namespace platform {
namespace {

// The terminal is looked at between window events this often.
constexpr Uint32 kPollMilliseconds = 20;
// Room for the window's frame and title bar.
constexpr int kFrameAllowance = 64;

struct WindowState {
  SDL_Window* window = nullptr;
  bool videoStarted = false;
  bool fellBack = false;
  bool displayLost = false;  // for the rest of the run: SDL's state went with the display
  std::string whyFellBack;  // SDL's word on it, for tests and diagnostics
  int factor = 1;
  IndexedImage picture;  // what the window shows, kept to draw it again when uncovered
  const GraphicsSurface* shown = nullptr;  // the surface it was made from
  ConsoleState textBefore;  // the text page as it was before the hint
  int (*previousIoHandler)(Display*) = nullptr;
};
WindowState gWindow;

// ---- a display that goes away ----
// Xlib's own handler of a lost connection ends the program. Ours returns to the call into
// SDL that met it; the window is then given up and the picture goes to the terminal.
sigjmp_buf gLostJump;
volatile sig_atomic_t gJumpArmed = 0;

int OnDisplayLost(Display*) {
  if (gJumpArmed) {
    gJumpArmed = 0;
    siglongjmp(gLostJump, 1);
  }
  return 0;
}

// Runs `call` (calls into SDL only, nothing that needs undoing) with the libraries quiet;
// false when the display went away during it.
template <typename Call>
bool OnDisplay(Call call) {
  QuietLibraries quiet;
  if (sigsetjmp(gLostJump, 0) != 0) return false;
  gJumpArmed = 1;
  call();
  gJumpArmed = 0;
  return true;
}

void ShowHint() {
  ConsoleState& c = Console();
  gWindow.textBefore = c;
  const std::string lines[2] = {Cp437(kWindowHint[0]), Cp437(kWindowHint[1])};
  const int width = static_cast<int>(std::max(lines[0].size(), lines[1].size()));
  const int left = (kColumns - width - 2) / 2 + 1;
  const int top = 11;
  c.attribute = static_cast<uint8_t>((kLightGrey << 4) | kBlue);
  const std::string rule(static_cast<size_t>(width), '\xC4');
  GotoXY(left, top);
  Write("\xDA" + rule + "\xBF");
  for (int i = 0; i < 2; ++i) {
    GotoXY(left, top + 1 + i);
    std::string line = lines[i];
    line.resize(static_cast<size_t>(width), ' ');
    Write("\xB3" + line + "\xB3");
  }
  GotoXY(left, top + 3);
  Write("\xC0" + rule + "\xD9");
  c.attribute = gWindow.textBefore.attribute;
  c.cursorColumn = gWindow.textBefore.cursorColumn;
  c.cursorRow = gWindow.textBefore.cursorRow;
  RepaintScreen();
}

void HideHint() {
  ConsoleState& c = Console();
  c.page = gWindow.textBefore.page;
  c.attribute = gWindow.textBefore.attribute;
  c.cursorColumn = gWindow.textBefore.cursorColumn;
  c.cursorRow = gWindow.textBefore.cursorRow;
}

void Blit() {
  if (gWindow.window == nullptr || gWindow.picture.index.empty()) return;
  SDL_Surface* s = SDL_GetWindowSurface(gWindow.window);
  if (s == nullptr) return;
  if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
  std::array<Uint32, 16> colours{};
  for (uint8_t i = 0; i < 16; ++i) {
    const Rgb c = PaletteColour(i);
    colours[i] = SDL_MapRGB(s->format, c.r, c.g, c.b);
  }
  const int width = std::min(s->w, gWindow.picture.width);
  const int height = std::min(s->h, gWindow.picture.height);
  const int bpp = s->format->BytesPerPixel;
  for (int y = 0; y < height; ++y) {
    auto* row = static_cast<uint8_t*>(s->pixels) + static_cast<ptrdiff_t>(y) * s->pitch;
    const uint8_t* src = gWindow.picture.index.data() + static_cast<size_t>(y) * static_cast<size_t>(gWindow.picture.width);
    for (int x = 0; x < width; ++x) {
      const Uint32 v = colours[src[x] & 0x0F];
      uint8_t* px = row + static_cast<ptrdiff_t>(x) * bpp;
      switch (bpp) {
        case 4: std::memcpy(px, &v, 4); break;
        case 3:
          px[0] = static_cast<uint8_t>(v);
          px[1] = static_cast<uint8_t>(v >> 8);
          px[2] = static_cast<uint8_t>(v >> 16);
          break;
        case 2: {
          const Uint16 v16 = static_cast<Uint16>(v);
          std::memcpy(px, &v16, 2);
          break;
        }
        default: *px = static_cast<uint8_t>(v); break;
      }
    }
  }
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  SDL_UpdateWindowSurface(gWindow.window);
}

// A window only where the user sees it: on the desktop's own driver, or on the one named
// by SDL_VIDEODRIVER. When the display cannot be reached, SDL goes on to a driver whose
// windows nobody sees; the picture is then shown in the terminal instead.
bool VisibleDriver() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr) return false;
  if (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0) return true;
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  return asked != nullptr && std::strcmp(asked, driver) == 0;
}

// The display went away: what SDL held of it is given up (never touched again, nor freed:
// freeing would speak to the display), and the picture goes to the terminal.
void FallBackAfterLoss(const GraphicsSurface& g) {
  gWindow.window = nullptr;
  gWindow.videoStarted = false;
  gWindow.displayLost = true;
  gWindow.fellBack = true;
  gWindow.whyFellBack = "the display went away";
  gWindow.picture = IndexedImage{};
  HideHint();
  BraillePresenter().open();
  BraillePresenter().show(g);
}

void WindowOpen() {
  gWindow.fellBack = false;
  gWindow.picture = IndexedImage{};
  gWindow.shown = nullptr;
  if (gWindow.displayLost) {
    gWindow.fellBack = true;
    BraillePresenter().open();
    return;
  }
  PrepareSdl();
  // A desktop that is busy can refuse the first connection; a few more tries before the
  // picture goes to the terminal.
  bool visible = false;
  const bool reached = OnDisplay([&visible] {
    for (int attempt = 0; attempt < 5 && !visible; ++attempt) {
      visible = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 && VisibleDriver();
      if (!visible) {
        gWindow.whyFellBack = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Delay(20);
      }
    }
    if (!visible) {
      const char* driver = SDL_GetCurrentVideoDriver();
      gWindow.whyFellBack = std::string(driver ? driver : "no video driver") + ": " + gWindow.whyFellBack;
      SDL_Quit();
      return;
    }
    gWindow.videoStarted = true;
    // SDL may have put in a handler of its own.
    XSetIOErrorHandler(OnDisplayLost);
    SDL_Rect bounds{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &bounds) != 0) SDL_GetDisplayBounds(0, &bounds);
    gWindow.factor = WindowScaleFactor(bounds.w, bounds.h - kFrameAllowance);
    gWindow.window = SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                      kGraphicsWidth * gWindow.factor, kGraphicsHeight * gWindow.factor, SDL_WINDOW_SHOWN);
    if (gWindow.window == nullptr) {
      SDL_Quit();
      gWindow.videoStarted = false;
    } else {
      SDL_RaiseWindow(gWindow.window);
    }
  });
  if (!reached) {
    gWindow.window = nullptr;
    gWindow.videoStarted = false;
    gWindow.displayLost = true;
  }
  gWindow.fellBack = gWindow.window == nullptr;
  if (gWindow.fellBack) {
    BraillePresenter().open();
  } else {
    ShowHint();
  }
}

void WindowShow(const GraphicsSurface& g) {
  if (gWindow.fellBack) {
    BraillePresenter().show(g);
    return;
  }
  gWindow.shown = &g;
  gWindow.picture = ScaleSurfaceIndexed(g, kGraphicsWidth * gWindow.factor, kGraphicsHeight * gWindow.factor);
  if (!OnDisplay([] { Blit(); })) FallBackAfterLoss(g);
}

// A key from the window: Enter as 13, Escape as 27, a printable character as itself; 0 for
// events that are no key for the view (the window being uncovered is drawn again).
uint8_t KeyOfEvent(const SDL_Event& e) {
  if (e.type == SDL_WINDOWEVENT) {
    if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) Blit();
    return 0;
  }
  if (e.type != SDL_KEYDOWN) return 0;
  const SDL_Keycode k = e.key.keysym.sym;
  if (k == SDLK_RETURN || k == SDLK_KP_ENTER || k == SDLK_RETURN2) return kKeyEnter;
  if (k == SDLK_ESCAPE) return kKeyEsc;
  if (k >= 32 && k < 127) return static_cast<uint8_t>(k);
  return 0;
}

uint8_t WindowReadKey() {
  for (;;) {
    if (gWindow.fellBack) return PictureReadKey();
    uint8_t key = 0;
    if (!OnDisplay([&key] {
          SDL_Event e;
          while (key == 0 && SDL_PollEvent(&e) != 0) key = KeyOfEvent(e);
        })) {
      FallBackAfterLoss(gWindow.shown != nullptr ? *gWindow.shown : Graphics());
      continue;
    }
    if (key != 0) return key;
    if (KeyPressed()) return ReadKey();
    if (!OnDisplay([] { SDL_WaitEventTimeout(nullptr, static_cast<int>(kPollMilliseconds)); })) {
      FallBackAfterLoss(gWindow.shown != nullptr ? *gWindow.shown : Graphics());
    }
  }
}

void WindowClose() {
  if (gWindow.fellBack) {
    BraillePresenter().close();
    gWindow.fellBack = false;
    return;
  }
  // All of SDL goes, so that no connection to the display outlives the picture.
  if (!OnDisplay([] {
        if (gWindow.window != nullptr) SDL_DestroyWindow(gWindow.window);
        if (gWindow.videoStarted) SDL_Quit();
      })) {
    gWindow.displayLost = true;
  }
  gWindow.window = nullptr;
  gWindow.picture = IndexedImage{};
  gWindow.shown = nullptr;
  gWindow.videoStarted = false;
  // The terminal kept the text page all along; without the hint, and whole in case the
  // window hid a change.
  HideHint();
  RepaintScreen();
}

void WindowResized(const GraphicsSurface& g) {
  // The hint is on the text page, which the terminal repaints itself.
  if (gWindow.fellBack) BraillePresenter().resized(g);
}

}  // namespace

void PrepareSdl() {
  // The terminal's own handlers put it back on every signal; SDL must not take them over,
  // nor write on the terminal while it shows the text page.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The window shows a plain picture: its own pixels, no graphics card renderer behind them.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_LogSetOutputFunction([](void*, int, SDL_LogPriority, const char*) {}, nullptr);
}

QuietLibraries::QuietLibraries() {
  std::fflush(stderr);
  saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (saved < 0) return;
  const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (nowhere >= 0) {
    dup2(nowhere, STDERR_FILENO);
    close(nowhere);
  }
}

QuietLibraries::~QuietLibraries() {
  if (saved < 0) return;
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
}

int WindowScaleFactor(int screenWidth, int screenHeight) {
  return std::max(1, std::min(screenWidth / kGraphicsWidth, screenHeight / kGraphicsHeight));
}

GraphicsPresenter WindowPresenter() {
  GraphicsPresenter p;
  p.name = "window";
  p.open = WindowOpen;
  p.show = WindowShow;
  p.readKey = WindowReadKey;
  p.close = WindowClose;
  p.resized = WindowResized;
  return p;
}

bool WindowGeometry(int& x, int& y, int& width, int& height) {
  if (gWindow.window == nullptr) return false;
  SDL_GetWindowPosition(gWindow.window, &x, &y);
  SDL_GetWindowSize(gWindow.window, &width, &height);
  return true;
}

bool WindowPicture(RgbImage& picture) {
  if (gWindow.window == nullptr) return false;
  SDL_Surface* s = SDL_GetWindowSurface(gWindow.window);
  if (s == nullptr) return false;
  picture.width = s->w;
  picture.height = s->h;
  picture.rgb.assign(static_cast<size_t>(s->w) * static_cast<size_t>(s->h) * 3, 0);
  if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
  for (int y = 0; y < s->h; ++y) {
    for (int x = 0; x < s->w; ++x) {
      const uint8_t* px = static_cast<const uint8_t*>(s->pixels) + static_cast<ptrdiff_t>(y) * s->pitch +
                          static_cast<ptrdiff_t>(x) * s->format->BytesPerPixel;
      Uint32 v = 0;
      std::memcpy(&v, px, std::min<size_t>(sizeof v, s->format->BytesPerPixel));
      Uint8 r = 0, g = 0, b = 0;
      SDL_GetRGB(v, s->format, &r, &g, &b);
      const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(s->w) + static_cast<size_t>(x)) * 3;
      picture.rgb[at] = r;
      picture.rgb[at + 1] = g;
      picture.rgb[at + 2] = b;
    }
  }
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  return true;
}

bool WindowFellBack() { return gWindow.fellBack; }
bool WindowDisplayLost() { return gWindow.displayLost; }
const std::string& WindowFallBackReason() { return gWindow.whyFellBack; }
const char* WindowTitle() { return gWindow.window != nullptr ? SDL_GetWindowTitle(gWindow.window) : ""; }

}  // namespace platform
