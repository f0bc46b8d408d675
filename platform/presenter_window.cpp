// The window presenter on SDL2: a window surface filled with the scaled picture, its key events.
#include "platform/presenter_window.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/presenter_braille.h"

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
  std::string whyFellBack;  // SDL's word on it, for tests and diagnostics
  int factor = 1;
  IndexedImage picture;  // what the window shows, kept to draw it again when uncovered
};
WindowState gWindow;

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

void WindowOpen() {
  gWindow.fellBack = false;
  gWindow.picture = IndexedImage{};
  PrepareSdl();
  // A desktop that is busy can refuse the first connection; a few more tries before the
  // picture goes to the terminal.
  bool visible = false;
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
    gWindow.fellBack = true;
  } else {
    gWindow.videoStarted = true;
    SDL_Rect bounds{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &bounds) != 0) SDL_GetDisplayBounds(0, &bounds);
    gWindow.factor = WindowScaleFactor(bounds.w, bounds.h - kFrameAllowance);
    gWindow.window = SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                      kGraphicsWidth * gWindow.factor, kGraphicsHeight * gWindow.factor, SDL_WINDOW_SHOWN);
    if (gWindow.window == nullptr) {
      SDL_Quit();
      gWindow.videoStarted = false;
      gWindow.fellBack = true;
    } else {
      SDL_RaiseWindow(gWindow.window);
    }
  }
  if (gWindow.fellBack) BraillePresenter().open();
}

void WindowShow(const GraphicsSurface& g) {
  if (gWindow.fellBack) {
    BraillePresenter().show(g);
    return;
  }
  gWindow.picture = ScaleSurfaceIndexed(g, kGraphicsWidth * gWindow.factor, kGraphicsHeight * gWindow.factor);
  Blit();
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
  if (gWindow.fellBack) return ReadKey();
  for (;;) {
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) {
      const uint8_t key = KeyOfEvent(e);
      if (key != 0) return key;
    }
    if (KeyPressed()) return ReadKey();
    SDL_WaitEventTimeout(nullptr, static_cast<int>(kPollMilliseconds));
  }
}

void WindowClose() {
  if (gWindow.fellBack) {
    BraillePresenter().close();
    gWindow.fellBack = false;
    return;
  }
  if (gWindow.window != nullptr) SDL_DestroyWindow(gWindow.window);
  gWindow.window = nullptr;
  gWindow.picture = IndexedImage{};
  // All of SDL goes, so that no connection to the display outlives the picture.
  if (gWindow.videoStarted) SDL_Quit();
  gWindow.videoStarted = false;
  // The terminal kept the text page all along; show it whole in case the window hid a change.
  RepaintScreen();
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
const std::string& WindowFallBackReason() { return gWindow.whyFellBack; }
const char* WindowTitle() { return gWindow.window != nullptr ? SDL_GetWindowTitle(gWindow.window) : ""; }

}  // namespace platform
