// The kitty presenter: the picture as a PNG, base64 in chunks of 4096, one image replaced in place.
#include "platform/presenters/presenter_kitty.h"

#include <algorithm>

#include "platform/model/console.h"
#include "platform/presenters/png.h"
#include "platform/presenters/presenter_output.h"

namespace platform {
namespace {
// Fits the surface to the terminal's pixel area, encodes it as a PNG and sends it as base64 inside
// kitty escape sequences. KittyDraw does this as a callback: ShowPicture and ShowPictureAgain
// decide whether it runs. Showing and deleting use the same image id, so a new picture takes the
// place of the old one, and a resize or close can remove it.
constexpr size_t kChunk = 4096;
}  // namespace

std::string Base64(const std::vector<uint8_t>& bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four characters for each group of three bytes, full or not: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  // One or two bytes are left over, filled up with zero bits and padded with "=". The single byte
  // 0x4D gives digits 19 and 16, so "TQ==".
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const uint32_t v = (uint32_t{bytes[i]} << 16) | (two ? uint32_t{bytes[i + 1]} << 8 : 0);
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += two ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string KittyShowCommands(const std::vector<uint8_t>& png) {
  const std::string payload = Base64(png);
  const std::string id = std::to_string(kKittyImageId);
  std::string out;
  size_t at = 0;
  // The body runs at least once, so even an empty payload yields a complete command with m=0.
  do {
    // The chunk size is a multiple of 4, so no base64 group is split. A payload of 10000
    // characters goes out as 4096, 4096 and 1808.
    const size_t n = std::min(kChunk, payload.size() - at);
    const bool more = at + n < payload.size();
    out += "\x1b_G";
    // The first chunk carries the keys: transmit and show a PNG, no replies, cursor stays.
    if (at == 0) out += "a=T,f=100,i=" + id + ",p=1,q=2,C=1,";
    out += more ? "m=1;" : "m=0;";
    out.append(payload, at, n);
    out += "\x1b\\";
    at += n;
  } while (at < payload.size());
  return out;
}

std::string KittyDeleteCommand() { return "\x1b_Ga=d,d=I,i=" + std::to_string(kKittyImageId) + ",q=2\x1b\\"; }

namespace {

void KittyDraw(const GraphicsSurface& g) {
  const PictureTerminal& t = CurrentPictureTerminal();
  int areaWidth = 0;
  int areaHeight = 0;
  t.pixelSize(areaWidth, areaHeight);
  int width = 0;
  int height = 0;
  FitPicture(areaWidth, areaHeight, width, height);
  int columns = 0, rows = 0;
  // Without cellSize, rows stays 0 and no row is held back. Otherwise the row height is rounded
  // up: 340 pixels on 25 rows hold back 14, leaving 326.
  if (t.cellSize) t.cellSize(columns, rows);
  // Shrunk, it leaves the last text row to the line that says so.
  if (width < kGraphicsWidth && rows > 0) FitPicture(areaWidth, areaHeight - (areaHeight + rows - 1) / rows, width, height);
  std::vector<uint8_t> png;
  bool encoded = false;
  if (width == kGraphicsWidth && height == kGraphicsHeight) {
    encoded = EncodeSurfacePng(g, png);
  } else if (width > kGraphicsWidth) {
    encoded = EncodeRgbPng(ScaleSurface(g, width, height), png);
  } else {
    encoded = EncodeRgbPng(ShadeSurface(g, width, height), png);
  }
  if (!encoded) return;
  // The picture is placed at the cursor, so the cursor goes to the top left first.
  std::string bytes = "\x1b[H" + KittyShowCommands(png);
  if (width < kGraphicsWidth) bytes += ShrunkPictureNoticeBytes(rows);
  t.write(bytes);
}

void KittyShow(const GraphicsSurface& g) { ShowPicture(g, KittyDraw); }
// The old image is deleted before the redraw, so it cannot remain under the notice if the terminal
// has become too small.
void KittyResized(const GraphicsSurface& g) { ShowPictureAgain(g, KittyDraw, KittyDeleteCommand()); }

void KittyClose() { ClosePictureScreen(KittyDeleteCommand()); }

}  // namespace

GraphicsPresenter KittyPresenter() {
  GraphicsPresenter p;
  p.name = "kitty";
  p.open = [] { OpenPictureScreen(); };
  p.show = KittyShow;
  p.readKey = PictureReadKey;
  p.close = KittyClose;
  p.resized = KittyResized;
  return p;
}

}  // namespace platform
