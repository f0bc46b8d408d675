// The choice, once at start-up, of how the data path picture is shown: inside the terminal
// (kitty graphics or sixel, when the terminal says it has them), in a window of its own on a
// graphical desktop, or as braille text in any terminal.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/graphics.h"

namespace platform {

enum class GraphicsKind : uint8_t { Kitty, Sixel, Window, Braille };
std::string_view GraphicsKindName(GraphicsKind kind);

// The kitty graphics query (a one-pixel image the terminal only checks), then Primary Device
// Attributes, which every terminal answers, so the answer to the first comes before it.
inline constexpr std::string_view kGraphicsQuery = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[c";

struct TerminalReplies {
  bool kittyOk = false;          // the kitty query answered OK
  bool attributesSeen = false;   // the device attributes came (nothing more will)
  bool sixel = false;            // among them 4, sixel graphics
};
TerminalReplies ParseTerminalReplies(std::string_view bytes);

// Sends the query on `outFd` and reads the answers on `inFd` (a terminal, put in raw mode for
// the time) until the device attributes come or `capMilliseconds` pass.
TerminalReplies QueryTerminal(int inFd, int outFd, int capMilliseconds);

// A graphical desktop: DISPLAY or WAYLAND_DISPLAY is set and SDL opens it with its x11 or
// wayland driver (not a dummy or offscreen one).
bool WindowDisplayPresent();

GraphicsKind ChooseGraphics(const TerminalReplies& replies, bool windowDisplay);
GraphicsPresenter PresenterFor(GraphicsKind kind);

// Asks the terminal on standard input and output (within one second), chooses, and makes the
// chosen presenter current. Called before the terminal is taken over.
GraphicsKind ProbeGraphics();

}  // namespace platform
