// The choice, once at start-up, of how the data path picture is shown: inside the terminal
// (kitty graphics or sixel, when the terminal says it has them), in a window of its own on a
// graphical desktop, or as braille text in any terminal.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/model/graphics.h"

namespace platform {

enum class GraphicsKind : uint8_t { Kitty, Sixel, Window, Braille };

// The kitty graphics query (a one-pixel image the terminal only checks), then Primary Device
// Attributes, which every terminal answers, so the answer to the first comes before it.
inline constexpr std::string_view kAttributesQuery = "\x1b[c";
inline constexpr std::string_view kGraphicsQuery = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[c";

// How long start-up waits for the answers. A terminal that never answers (a bare
// pseudo-terminal, a serial console, a script) costs this before the first screen; one that
// answers costs its round trip. An answer that comes later is swallowed by the key decoder.
inline constexpr int kProbeCapMilliseconds = 150;

// Inside tmux or GNU screen, which take an application program command for the pane's or
// window's title and show no kitty graphics: there only the device attributes are asked.
bool InsideMultiplexer();
std::string_view ProbeQuery(bool insideMultiplexer);

struct TerminalReplies {
  bool kittyOk = false;          // the kitty query answered OK
  bool attributesSeen = false;   // the device attributes came (nothing more will)
  bool sixel = false;            // among them 4, sixel graphics
};
TerminalReplies ParseTerminalReplies(std::string_view bytes);

// Sends `query` on `outFd` and reads the answers on `inFd` (a terminal, put in raw mode for
// the time) until the device attributes come or `capMilliseconds` pass.
TerminalReplies QueryTerminal(int inFd, int outFd, int capMilliseconds, std::string_view query = kGraphicsQuery);

// A graphical desktop: DISPLAY or WAYLAND_DISPLAY is set and SDL opens it with its x11 or
// wayland driver (not a dummy or offscreen one).
bool WindowDisplayPresent();

GraphicsKind ChooseGraphics(const TerminalReplies& replies, bool windowDisplay);
GraphicsPresenter PresenterFor(GraphicsKind kind);

// Asks the terminal on standard input and output (within kProbeCapMilliseconds), chooses, and
// makes the chosen presenter current. Called once the terminal backend has taken the terminal
// and before anything is read from it, so that an answer coming after the wait is read as
// input of the backend (never echoed by the terminal driver) and dropped there.
GraphicsKind ProbeGraphics();

}  // namespace platform
