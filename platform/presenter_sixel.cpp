// Our own sixel encoder: one colour register per palette colour, six-row bands, runs compressed.
#include "platform/presenter_sixel.h"

#include <algorithm>
#include <array>

#include "platform/console.h"
#include "platform/presenter_output.h"

namespace platform {
namespace {

// Terminals reserve one row of text under the picture; a page has 25.
constexpr int kTextRows = 25;

// A compressed run takes at least three characters, so it pays only from four on: three columns go
// out as they are, four become "!4" and the character.
void AppendRun(std::string& out, int count, char sixel) {
  if (count <= 0) return;
  if (count > 3) {
    out += '!';
    out += std::to_string(count);
    out += sixel;
  } else {
    out.append(static_cast<size_t>(count), sixel);
  }
}

}  // namespace

std::string EncodeSixel(const IndexedImage& image) {
  std::string out = "\x1bP0;1;0q";
  out += "\"1;1;" + std::to_string(image.width) + ";" + std::to_string(image.height);
  std::array<bool, 16> used{};
  // Only colours that occur get a register and a pass in each band. The mask must match the one
  // used when the bands are built.
  for (uint8_t p : image.index) used[p & 0x0F] = true;
  for (int c = 0; c < 16; ++c) {
    if (!used[static_cast<size_t>(c)]) continue;
    const Rgb rgb = PaletteColour(static_cast<uint8_t>(c));
    // Sixel colour components run from 0 to 100, rounded here to the nearest: 170 gives (17000 +
    // 127) / 255 = 67.
    auto percent = [](uint8_t v) { return std::to_string((v * 100 + 127) / 255); };
    out += '#';
    out += std::to_string(c);
    out += ";2;";
    out += percent(rgb.r);
    out += ';';
    out += percent(rgb.g);
    out += ';';
    out += percent(rgb.b);
  }
  std::vector<uint8_t> bits(static_cast<size_t>(image.width));
  for (int top = 0; top < image.height; top += 6) {
    // The last band may be shorter: a height of 350 leaves 2 rows after 58 full bands, and the
    // limit keeps the index inside the image.
    const int rows = std::min(6, image.height - top);
    bool firstColour = true;
    for (int c = 0; c < 16; ++c) {
      if (!used[static_cast<size_t>(c)]) continue;
      bool any = false;
      for (int x = 0; x < image.width; ++x) {
        uint8_t b = 0;
        for (int r = 0; r < rows; ++r) {
          const size_t at = static_cast<size_t>(top + r) * static_cast<size_t>(image.width) + static_cast<size_t>(x);
          // Bit 0 is the top row of the band.
          if ((image.index[at] & 0x0F) == c) b = static_cast<uint8_t>(b | (1 << r));
        }
        bits[static_cast<size_t>(x)] = b;
        any = any || b != 0;
      }
      if (!any) continue;
      if (!firstColour) out += '$';  // back to the band's start for the next colour
      firstColour = false;
      out += '#';
      out += std::to_string(c);
      // Trailing empty columns need not be sent.
      int end = image.width;
      while (end > 0 && bits[static_cast<size_t>(end) - 1] == 0) --end;
      int x = 0;
      while (x < end) {
        const uint8_t b = bits[static_cast<size_t>(x)];
        int n = 1;
        while (x + n < end && bits[static_cast<size_t>(x + n)] == b) ++n;
        // Six bits give 0 to 63, sent as '?' to '~'. Rows 0 and 2 set make 5, which is 'D'.
        AppendRun(out, n, static_cast<char>('?' + b));
        x += n;
      }
    }
    // No line feed after the last band, since it could scroll the screen.
    if (top + 6 < image.height) out += '-';
  }
  out += "\x1b\\";
  return out;
}

void SixelPictureSize(int areaWidth, int areaHeight, int& width, int& height) {
  // Takes off one text row, rounded up: a height of 410 loses 17 and leaves 393. An unknown size
  // (0) is passed on unchanged rather than turned into a negative one.
  if (areaWidth > 0 && areaHeight > 0) areaHeight -= (areaHeight + kTextRows - 1) / kTextRows;
  FitPicture(areaWidth, areaHeight, width, height);
}

namespace {

void SixelShow(const GraphicsSurface& g) {
  const PictureTerminal& t = CurrentPictureTerminal();
  int areaWidth = 0;
  int areaHeight = 0;
  t.pixelSize(areaWidth, areaHeight);
  int width = 0;
  int height = 0;
  SixelPictureSize(areaWidth, areaHeight, width, height);
  // Starting from the home position puts each picture over the one before.
  t.write("\x1b[H" + EncodeSixel(ScaleSurfaceIndexed(g, width, height)));
}

void SixelClose() { ClosePictureScreen(); }

}  // namespace

GraphicsPresenter SixelPresenter() {
  GraphicsPresenter p;
  p.name = "sixel";
  p.open = [] { OpenPictureScreen(); };
  p.show = SixelShow;
  p.readKey = [] { return ReadKey(); };
  p.close = SixelClose;
  return p;
}

}  // namespace platform
