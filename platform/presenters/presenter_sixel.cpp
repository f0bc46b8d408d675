// Our own sixel encoder: one colour register per palette colour, six-row bands, runs compressed.
#include "platform/presenters/presenter_sixel.h"

#include <algorithm>
#include <array>

#include "platform/model/console.h"
#include "platform/presenters/presenter_output.h"

namespace platform {
namespace {

// Terminals reserve one row of text under the picture; a page has 25.
constexpr int kTextRows = 25;

// Writes `count` columns of the same sixel character. A repeat costs "!", the digits and the
// character, so three equal columns are as short written out as in "!3x"; from four on the repeat
// is shorter. A count of zero or less writes nothing.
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

std::string EncodeSixel(const SixelImage& image) {
  // The second parameter, 1, leaves pixels whose bit is zero as they are. Each colour's pass over
  // a band relies on this, since it must not wipe what earlier colours drew there.
  std::string out = "\x1bP0;1;0q";
  out += "\"1;1;";
  out += std::to_string(image.width);
  out += ';';
  out += std::to_string(image.height);
  const size_t registers = std::min<size_t>(image.registers.size(), 256);
  // Registers that no pixel uses are neither defined nor looked for in the bands. A pixel whose
  // index has no register is skipped here and so never drawn.
  std::vector<bool> used(registers, false);
  for (uint8_t p : image.index) {
    if (p < registers) used[p] = true;
  }
  for (size_t c = 0; c < registers; ++c) {
    if (!used[c]) continue;
    const Rgb rgb = image.registers[c];
    // Sixel colours run from 0 to 100, not to 255. Adding 127 rounds to the nearest: 170 gives
    // 17127 / 255 = 67.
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
    // The last band may be short: a height of 350 leaves 2 rows after 58 full bands, and reading
    // six would run past the end of `index`.
    const int rows = std::min(6, image.height - top);
    bool firstColour = true;
    for (size_t c = 0; c < registers; ++c) {
      if (!used[c]) continue;
      bool any = false;
      for (int x = 0; x < image.width; ++x) {
        uint8_t b = 0;
        for (int r = 0; r < rows; ++r) {
          const size_t at = static_cast<size_t>(top + r) * static_cast<size_t>(image.width) + static_cast<size_t>(x);
          // Bit 0 is the top row of the band, bit 5 the lowest.
          if (image.index[at] == c) b = static_cast<uint8_t>(b | (1 << r));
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
        // Six bits map to the characters from '?' (no pixel) to '~' (all six, 63 + 63 = 126).
        AppendRun(out, n, static_cast<char>('?' + b));
        x += n;
      }
    }
    // No line feed after the last band, as it would move the terminal one band further down.
    if (top + 6 < image.height) out += '-';
  }
  out += "\x1b\\";
  return out;
}

std::string EncodeSixel(const IndexedImage& image) {
  SixelImage s{image.width, image.height, image.index, {}};
  for (uint8_t c = 0; c < 16; ++c) s.registers.push_back(PaletteColour(c));
  // Keeps every pixel within the 16 registers; a higher index would be left undrawn. Only the copy
  // in `s` changes.
  for (uint8_t& p : s.index) p &= 0x0F;
  return EncodeSixel(s);
}

SixelImage SixelPicture(const GraphicsSurface& g, int width, int height) {
  SixelImage out;
  if (width >= kGraphicsWidth && height >= kGraphicsHeight) {
    const IndexedImage scaled = ScaleSurfaceIndexed(g, width, height);
    out = {scaled.width, scaled.height, scaled.index, {}};
    for (uint8_t c = 0; c < 16; ++c) out.registers.push_back(PaletteColour(c));
    return out;
  }
  const RgbImage shaded = ShadeSurface(g, width, height);
  out.width = shaded.width;
  out.height = shaded.height;
  out.index.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
  // Judged on the surface's own pixels, before shading, so one coloured pixel anywhere sends the
  // whole picture to the palette branch below.
  bool grey = true;
  for (uint8_t p : g.pixels) {
    const Rgb c = PaletteColour(p);
    grey = grey && c.r == c.g && c.g == c.b;
  }
  if (grey) {
    constexpr int kStep = 255 / (kSixelRegisters - 1);  // 17: dark grey (85) is the fifth
    for (int k = 0; k < kSixelRegisters; ++k) {
      const auto v = static_cast<uint8_t>(k * kStep);
      out.registers.push_back({v, v, v});
    }
    for (size_t i = 0; i < out.index.size(); ++i) {
      // Half a step is added to round to the nearest grey: 100 gives 108 / 17 = 6, which is shown
      // as 102. Red stands for all three channels, which are equal in a grey.
      out.index[i] = static_cast<uint8_t>((shaded.rgb[i * 3] + kStep / 2) / kStep);
    }
    return out;
  }
  for (uint8_t c = 0; c < 16; ++c) out.registers.push_back(PaletteColour(c));
  for (size_t i = 0; i < out.index.size(); ++i) {
    int best = 0;
    // Negative means no candidate yet. The strict comparison below keeps the lowest register when
    // two are equally near.
    long bestDistance = -1;
    for (int c = 0; c < 16; ++c) {
      const Rgb p = out.registers[static_cast<size_t>(c)];
      const long dr = long{shaded.rgb[i * 3]} - p.r, dg = long{shaded.rgb[i * 3 + 1]} - p.g, db = long{shaded.rgb[i * 3 + 2]} - p.b;
      const long d = dr * dr + dg * dg + db * db;
      if (bestDistance < 0 || d < bestDistance) {
        bestDistance = d;
        best = c;
      }
    }
    out.index[i] = static_cast<uint8_t>(best);
  }
  return out;
}

void SixelPictureSize(int areaWidth, int areaHeight, int& width, int& height) {
  // Rounded up, so the strip is never less than a 25th of the height: 401 pixels give up 17 and
  // leave 384. An unknown size goes to `FitPicture` unchanged.
  if (areaWidth > 0 && areaHeight > 0) areaHeight -= (areaHeight + kTextRows - 1) / kTextRows;
  FitPicture(areaWidth, areaHeight, width, height);
}

namespace {

void SixelDraw(const GraphicsSurface& g) {
  const PictureTerminal& t = CurrentPictureTerminal();
  int areaWidth = 0;
  int areaHeight = 0;
  t.pixelSize(areaWidth, areaHeight);
  int width = 0;
  int height = 0;
  SixelPictureSize(areaWidth, areaHeight, width, height);
  std::string bytes = "\x1b[H" + EncodeSixel(SixelPicture(g, width, height));
  // A width below the surface's own means the picture was shrunk. Without `cellSize`, `rows` stays
  // 0 and the notice is placed as on a 25-row terminal.
  if (width < kGraphicsWidth) {
    int columns = 0, rows = 0;
    if (t.cellSize) t.cellSize(columns, rows);
    bytes += ShrunkPictureNoticeBytes(rows);
  }
  t.write(bytes);
}

void SixelShow(const GraphicsSurface& g) { ShowPicture(g, SixelDraw); }
void SixelResized(const GraphicsSurface& g) { ShowPictureAgain(g, SixelDraw); }

void SixelClose() { ClosePictureScreen(); }

}  // namespace

GraphicsPresenter SixelPresenter() {
  GraphicsPresenter p;
  p.name = "sixel";
  p.open = [] { OpenPictureScreen(); };
  p.show = SixelShow;
  p.readKey = PictureReadKey;
  p.close = SixelClose;
  p.resized = SixelResized;
  return p;
}

}  // namespace platform
