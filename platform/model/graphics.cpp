// The software raster behind the graphics surface, and the hand-over of the surface to a presenter.
#include "platform/model/graphics.h"

#include <algorithm>
#include <cstdlib>

#include "platform/model/console.h"
#include "platform/model/font8x8_table.h"

namespace platform {
namespace {

// Rasters lines, polygons and 8 x 8 glyphs into a surface's palette indices and parallel marks,
// derives scaled or RGB pictures from it, and passes the program's one surface to a presenter. The
// drawing state (colour, style, thickness, direction, current point) lives in the surface, so it
// must be set before the drawing it should affect. Outlines all go through Line and end in
// PutLinePixel, glyphs end in GlyphPixel, and both clip at the edges. OpenGraphics resets the
// surface, and what is drawn afterwards first reaches the presenter when GraphicsReadKey asks for
// a key.
struct GraphicsState {
  GraphicsSurface surface;
  GraphicsPresenter presenter = NoPresenter();
  bool open = false;
  bool shownValid = false;  // lastShown holds what the presenter shows
  std::array<uint8_t, kGraphicsPixels> lastShown{};
};
GraphicsState gGraphics;

constexpr std::array<Rgb, 16> kPalette = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};

// The weights add up to 1000, so the result runs from 0 to 255000 in whole numbers: light grey
// gives 170000, yellow 235620. It serves only to compare colours.
int Luminance(uint8_t index) {
  const Rgb c = kPalette[index & 0x0F];
  return 299 * c.r + 587 * c.g + 114 * c.b;
}

bool Inside(int x, int y) { return x >= 0 && x < kGraphicsWidth && y >= 0 && y < kGraphicsHeight; }
// Does no range check, so callers must clip or test with Inside first.
size_t At(int x, int y) { return static_cast<size_t>(y) * kGraphicsWidth + static_cast<size_t>(x); }

// A pixel keeps the marks of the lines drawn over it since it was last filled: white on white
// looks the same, so thick stays thick, and a solid line makes a dotted pixel solid.
void PutLinePixel(GraphicsSurface& g, int x, int y) {
  if (!Inside(x, y)) return;
  const size_t i = At(x, y);
  const uint8_t before = g.marks[i];
  // The mark is built afresh from the line bits, so a line drawn across a glyph drops its text
  // mark there.
  uint8_t mark = kMarkLine | (before & kMarkThick);
  if (g.thickness >= kThickLine) mark |= kMarkThick;
  // Dotted stays set only where no solid line has passed: a dotted line over a blank pixel gives
  // 0x05, over a solid one 0x01, and a solid line over 0x05 gives 0x01.
  if (g.style == LineStyle::Dotted && ((before & kMarkLine) == 0 || (before & kMarkDotted) != 0)) {
    mark |= kMarkDotted;
  }
  g.pixels[i] = g.colour;
  g.marks[i] = mark;
}

// A thick line is the thin one widened across its main direction.
void PutLineDot(GraphicsSurface& g, int x, int y, bool steep) {
  if (g.thickness < kThickLine) {
    PutLinePixel(g, x, y);
    return;
  }
  // A flat line at y = 10 covers rows 9 to 11; a steep one is widened sideways instead. Its length
  // along the main direction does not grow.
  for (int d = -1; d <= 1; ++d) {
    if (steep) PutLinePixel(g, x + d, y); else PutLinePixel(g, x, y + d);
  }
}

void GlyphPixel(GraphicsSurface& g, int x, int y) {
  if (!Inside(x, y)) return;
  const size_t i = At(x, y);
  g.pixels[i] = g.colour;
  // Adds to the marks rather than replacing them, so a line under a glyph is still known as a
  // line.
  g.marks[i] |= kMarkText;
}

}  // namespace

GraphicsSurface& Graphics() { return gGraphics.surface; }

void ResetSurface(GraphicsSurface& g) { g = GraphicsSurface{}; }

// Keeps the colours, line style, thickness and text direction, unlike ResetSurface, which restores
// their defaults too.
void ClearSurface(GraphicsSurface& g) {
  g.pixels.fill(0);
  g.marks.fill(0);
  g.texts.clear();
  g.currentX = 0;
  g.currentY = 0;
}

void SetColour(GraphicsSurface& g, uint8_t colour) { g.colour = colour & 0x0F; }
void SetLineStyle(GraphicsSurface& g, LineStyle style, int thickness) {
  g.style = style;
  // Only two widths exist: a thickness of 2 becomes 1, and anything above 3 becomes 3.
  g.thickness = thickness >= kThickLine ? kThickLine : kThinLine;
}
void SetFill(GraphicsSurface& g, uint8_t colour) { g.fillColour = colour & 0x0F; }
void SetTextDirection(GraphicsSurface& g, TextDirection direction) { g.direction = direction; }
void MoveTo(GraphicsSurface& g, int x, int y) {
  g.currentX = x;
  g.currentY = y;
}

// Bresenham's algorithm for all directions, with both end points included. From (0,0) to (4,2),
// err starts at 2 and the points are (0,0), (1,0), (2,1), (3,1), (4,2).
void Line(GraphicsSurface& g, int x1, int y1, int x2, int y2) {
  const int dx = std::abs(x2 - x1);
  const int dy = std::abs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1;
  const int sy = y1 < y2 ? 1 : -1;
  const bool steep = dy > dx;
  int err = dx - dy;
  int x = x1;
  int y = y1;
  for (int step = 0;; ++step) {
    // Reads the pattern from its top bit, so steps 0 and 1 are on, 2 and 3 off. The count starts
    // again with each call, hence at each corner of a figure, and clipped pixels count too.
    const bool on = g.style == LineStyle::Solid || ((kDottedPattern >> (15 - step % 16)) & 1) != 0;
    if (on) PutLineDot(g, x, y, steep);
    // Tested after drawing, so the last point is drawn and a line of zero length still gives one
    // dot.
    if (x == x2 && y == y2) break;
    // Taken once, before err changes, because both tests below must see the same value; when both
    // pass, the step is diagonal.
    const int e2 = 2 * err;
    if (e2 > -dy) {
      err -= dy;
      x += sx;
    }
    if (e2 < dx) {
      err += dx;
      y += sy;
    }
  }
}

void RectangleOutline(GraphicsSurface& g, int x1, int y1, int x2, int y2) {
  Line(g, x1, y1, x2, y1);
  Line(g, x2, y1, x2, y2);
  Line(g, x2, y2, x1, y2);
  Line(g, x1, y2, x1, y1);
}

void PolygonOutline(GraphicsSurface& g, std::span<const GraphicsPoint> points) {
  if (points.empty()) return;
  for (size_t i = 0; i < points.size(); ++i) {
    const GraphicsPoint a = points[i];
    // The modulo joins the last point to the first. A single point gives a dot, and two points
    // give the same segment drawn there and back.
    const GraphicsPoint b = points[(i + 1) % points.size()];
    Line(g, a.x, a.y, b.x, b.y);
  }
}

// With fewer than three points there is no interior, and only the outline is drawn.
void FillPolygon(GraphicsSurface& g, std::span<const GraphicsPoint> points) {
  if (points.size() >= 3) {
    int top = points[0].y;
    int bottom = points[0].y;
    for (const GraphicsPoint& p : points) {
      top = std::min(top, p.y);
      bottom = std::max(bottom, p.y);
    }
    // Clipping the row range here lets the pixel writes below index without a check; a figure
    // wholly above or below the surface gives an empty range.
    top = std::max(top, 0);
    bottom = std::min(bottom, kGraphicsHeight - 1);
    std::vector<double> crossings;
    // Even-odd rule, sampled at pixel centres.
    for (int y = top; y <= bottom; ++y) {
      // Corners have whole coordinates, so a row's centre cannot hit one: each edge is either
      // crossed once or not at all, and the crossings come in pairs.
      const double yc = y + 0.5;
      crossings.clear();
      for (size_t i = 0; i < points.size(); ++i) {
        const GraphicsPoint a = points[i];
        const GraphicsPoint b = points[(i + 1) % points.size()];
        // A level edge crosses no row centre, and would divide by zero below.
        if (a.y == b.y) continue;
        const double ylo = std::min(a.y, b.y);
        const double yhi = std::max(a.y, b.y);
        if (yc < ylo || yc >= yhi) continue;
        // For an edge from (10,0) to (20,10), row 4 has its centre at 4.5 and crosses at x = 14.5.
        crossings.push_back(a.x + (yc - a.y) * (b.x - a.x) / static_cast<double>(b.y - a.y));
      }
      std::sort(crossings.begin(), crossings.end());
      for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
        // Between crossings 14.5 and 20.0 the scan starts at pixel 14, whose centre 14.5 counts as
        // inside, and stops before pixel 20, so figures sharing an edge do not both fill a pixel.
        for (int x = std::max(0, static_cast<int>(crossings[i])); x < kGraphicsWidth; ++x) {
          const double xc = x + 0.5;
          if (xc < crossings[i]) continue;
          if (xc >= crossings[i + 1]) break;
          g.pixels[At(x, y)] = g.fillColour;
          // The fill hides what lay beneath, so its line and text marks go too; the recorded texts
          // stay in the list.
          g.marks[At(x, y)] = 0;
        }
      }
    }
  }
  // Drawn last, so that the fill does not cover the inner half of a thick outline.
  PolygonOutline(g, points);
}

void OutTextXY(GraphicsSurface& g, int x, int y, std::string_view cp437) {
  // Recorded whole with its direction, even when some or all of its pixels fall outside the
  // surface.
  g.texts.push_back({x, y, g.direction, std::string(cp437)});
  const int n = static_cast<int>(cp437.size());
  for (int i = 0; i < n; ++i) {
    const auto& glyph = Glyph(static_cast<uint8_t>(cp437[static_cast<size_t>(i)]));
    for (int r = 0; r < kGlyphSize; ++r) {
      for (int c = 0; c < kGlyphSize; ++c) {
        if (((glyph[static_cast<size_t>(r)] >> (7 - c)) & 1) == 0) continue;
        if (g.direction == TextDirection::Horizontal) {
          GlyphPixel(g, x + kGlyphSize * i + c, y + r);
        } else {
          // The first character at the bottom; each glyph's top turned to the left.
          const int cellLeft = x - (kGlyphSize - 1);
          // For two characters at (100,50) the column spans x 93 to 100; the first has its cell at
          // y 58, the second at y 50. The first glyph's top left pixel lands at (93,65), the
          // bottom left of its cell.
          const int cellTop = y + kGlyphSize * (n - 1 - i);
          GlyphPixel(g, cellLeft + r, cellTop + (kGlyphSize - 1) - c);
        }
      }
    }
  }
}

void OutText(GraphicsSurface& g, std::string_view cp437) {
  OutTextXY(g, g.currentX, g.currentY, cp437);
  if (g.direction == TextDirection::Horizontal) {
    g.currentX += kGlyphSize * static_cast<int>(cp437.size());
  }
}

uint8_t PixelAt(const GraphicsSurface& g, int x, int y) { return Inside(x, y) ? g.pixels[At(x, y)] : 0; }
uint8_t MarkAt(const GraphicsSurface& g, int x, int y) { return Inside(x, y) ? g.marks[At(x, y)] : 0; }

const std::array<uint8_t, 8>& Glyph(uint8_t cp437) { return kFont8x8[cp437]; }

Rgb PaletteColour(uint8_t index) { return kPalette[index & 0x0F]; }

IndexedImage ScaleSurfaceIndexed(const GraphicsSurface& g, int width, int height) {
  IndexedImage out;
  out.width = std::max(width, 1);
  out.height = std::max(height, 1);
  out.index.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
  // One entry more than the width, so that the last pixel also finds its right edge.
  std::vector<int> x0(static_cast<size_t>(out.width) + 1);
  for (int x = 0; x <= out.width; ++x) x0[static_cast<size_t>(x)] = x * kGraphicsWidth / out.width;
  size_t o = 0;
  for (int y = 0; y < out.height; ++y) {
    const int ya = y * kGraphicsHeight / out.height;
    const int yb = std::max(ya + 1, (y + 1) * kGraphicsHeight / out.height);
    for (int x = 0; x < out.width; ++x) {
      const int xa = x0[static_cast<size_t>(x)];
      // When enlarging, neighbouring edges can coincide; at least one source pixel is still read.
      // At width 1280, pixels 0 and 1 both read column 0, while at width 320 pixel 1 reads columns
      // 2 and 3.
      const int xb = std::max(xa + 1, x0[static_cast<size_t>(x) + 1]);
      uint8_t best = g.pixels[At(xa, ya)];
      for (int sy = ya; sy < yb; ++sy) {
        for (int sx = xa; sx < xb; ++sx) {
          const uint8_t p = g.pixels[At(sx, sy)];
          // On equal brightness the pixel found first stays.
          if (p != best && Luminance(p) > Luminance(best)) best = p;
        }
      }
      out.index[o++] = best;
    }
  }
  return out;
}

RgbImage RgbFromIndexed(const IndexedImage& image) {
  RgbImage out;
  out.width = image.width;
  out.height = image.height;
  out.rgb.resize(image.index.size() * 3);
  for (size_t i = 0; i < image.index.size(); ++i) {
    const Rgb c = kPalette[image.index[i] & 0x0F];
    out.rgb[i * 3] = c.r;
    out.rgb[i * 3 + 1] = c.g;
    out.rgb[i * 3 + 2] = c.b;
  }
  return out;
}

RgbImage ScaleSurface(const GraphicsSurface& g, int width, int height) {
  return RgbFromIndexed(ScaleSurfaceIndexed(g, width, height));
}

namespace {

// The surface pixels that one picture pixel covers along an axis, with their weights.
struct Footprint {
  int first = 0;
  std::vector<double> weight;
};
// The weights of one footprint add up to 1, apart from rounding. From 640 to 400 the step is 1.6,
// so pixel 1 covers 1.6 to 3.2: first is 1 and the weights are 0.25, 0.625 and 0.125.
std::vector<Footprint> Footprints(int source, int target) {
  std::vector<Footprint> out(static_cast<size_t>(target));
  const double step = static_cast<double>(source) / target;
  for (int i = 0; i < target; ++i) {
    const double a = i * step, b = (i + 1) * step;
    Footprint& f = out[static_cast<size_t>(i)];
    f.first = static_cast<int>(a);
    // The test against source keeps a rounding error in b from adding a pixel past the edge.
    for (int s = f.first; s < source && s < b; ++s) {
      f.weight.push_back((std::min(b, s + 1.0) - std::max(a, static_cast<double>(s))) / step);
    }
  }
  return out;
}

}  // namespace

RgbImage ShadeSurface(const GraphicsSurface& g, int width, int height) {
  RgbImage out;
  // This function does not enlarge, so the result may be smaller than asked for; its size must be
  // read from the image.
  out.width = std::clamp(width, 1, kGraphicsWidth);
  out.height = std::clamp(height, 1, kGraphicsHeight);
  const std::vector<Footprint> across = Footprints(kGraphicsWidth, out.width);
  const std::vector<Footprint> down = Footprints(kGraphicsHeight, out.height);
  // Rows first, then columns.
  std::vector<double> rows(static_cast<size_t>(out.width) * kGraphicsHeight * 3, 0.0);
  // This pass narrows every surface row to the output width; the next one blends those rows
  // downward. Kept as doubles, the values are rounded only once, at the end.
  for (int y = 0; y < kGraphicsHeight; ++y) {
    for (int x = 0; x < out.width; ++x) {
      const Footprint& f = across[static_cast<size_t>(x)];
      double* o = &rows[(static_cast<size_t>(y) * static_cast<size_t>(out.width) + static_cast<size_t>(x)) * 3];
      for (size_t k = 0; k < f.weight.size(); ++k) {
        const Rgb c = kPalette[g.pixels[At(f.first + static_cast<int>(k), y)] & 0x0F];
        o[0] += f.weight[k] * c.r;
        o[1] += f.weight[k] * c.g;
        o[2] += f.weight[k] * c.b;
      }
    }
  }
  out.rgb.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 3);
  for (int y = 0; y < out.height; ++y) {
    const Footprint& f = down[static_cast<size_t>(y)];
    for (int x = 0; x < out.width; ++x) {
      double sum[3] = {0, 0, 0};
      for (size_t k = 0; k < f.weight.size(); ++k) {
        const double* r = &rows[(static_cast<size_t>(f.first + static_cast<int>(k)) * static_cast<size_t>(out.width) + static_cast<size_t>(x)) * 3];
        for (int c = 0; c < 3; ++c) sum[c] += f.weight[k] * r[c];
      }
      for (int c = 0; c < 3; ++c) {
        // Adding 0.5 makes the cast round to the nearest value, and the clamp keeps white, at
        // 255.5, within a byte.
        out.rgb[(static_cast<size_t>(y) * static_cast<size_t>(out.width) + static_cast<size_t>(x)) * 3 + static_cast<size_t>(c)] =
            static_cast<uint8_t>(std::clamp(sum[c] + 0.5, 0.0, 255.0));
      }
    }
  }
  return out;
}

RgbImage SurfaceRgb(const GraphicsSurface& g) {
  RgbImage out;
  out.width = kGraphicsWidth;
  out.height = kGraphicsHeight;
  out.rgb.resize(static_cast<size_t>(kGraphicsPixels) * 3);
  for (size_t i = 0; i < g.pixels.size(); ++i) {
    const Rgb c = PaletteColour(g.pixels[i]);
    out.rgb[i * 3] = c.r;
    out.rgb[i * 3 + 1] = c.g;
    out.rgb[i * 3 + 2] = c.b;
  }
  return out;
}

void FitPicture(int areaWidth, int areaHeight, int& width, int& height) {
  if (areaWidth <= 0 || areaHeight <= 0) {
    width = kGraphicsWidth;
    height = kGraphicsHeight;
    return;
  }
  // An area of 1920 x 1080 allows 3 times both across and down, giving 1920 x 1050.
  const int factor = std::min(areaWidth / kGraphicsWidth, areaHeight / kGraphicsHeight);
  if (factor >= 1) {
    width = kGraphicsWidth * factor;
    height = kGraphicsHeight * factor;
    return;
  }
  // Too small for the whole picture: shrink it, keeping its proportions.
  if (static_cast<long>(areaWidth) * kGraphicsHeight <= static_cast<long>(areaHeight) * kGraphicsWidth) {
    width = areaWidth;
    height = std::max(1, areaWidth * kGraphicsHeight / kGraphicsWidth);
  } else {
    height = areaHeight;
    width = std::max(1, areaHeight * kGraphicsWidth / kGraphicsHeight);
  }
}

// ---- presenters ----

GraphicsPresenter NoPresenter() {
  // Leaves resized null, which makes RedrawGraphics do nothing.
  GraphicsPresenter p;
  p.name = "none";
  p.open = [] {};
  p.show = [](const GraphicsSurface&) {};
  p.readKey = [] { return ReadKey(); };
  p.close = [] {};
  return p;
}

// Only stores the callbacks: it neither closes the former presenter nor opens the new one, so it
// belongs before OpenGraphics.
void SetGraphicsPresenter(const GraphicsPresenter& presenter) {
  gGraphics.presenter = presenter;
}

void OpenGraphics() {
  ResetSurface(gGraphics.surface);
  // Forces the first GraphicsReadKey to show the picture, even if it is still blank.
  gGraphics.shownValid = false;
  gGraphics.open = true;
  if (gGraphics.presenter.open) gGraphics.presenter.open();
}

void CloseGraphics() {
  // A second close, or one without an open, does not reach the presenter.
  if (!gGraphics.open) return;
  gGraphics.open = false;
  if (gGraphics.presenter.close) gGraphics.presenter.close();
}

bool GraphicsOpen() { return gGraphics.open; }

uint8_t GraphicsReadKey() {
  // Compares colours only, over the whole surface, so several drawing calls between two keys lead
  // to a single show.
  if (!gGraphics.shownValid || gGraphics.lastShown != gGraphics.surface.pixels) {
    gGraphics.lastShown = gGraphics.surface.pixels;
    gGraphics.shownValid = true;
    if (gGraphics.presenter.show) gGraphics.presenter.show(gGraphics.surface);
  }
  return gGraphics.presenter.readKey ? gGraphics.presenter.readKey() : ReadKey();
}

void RedrawGraphics() {
  // Before the first show there is nothing to repeat, and a presenter may have no resized
  // callback.
  if (!gGraphics.open || !gGraphics.shownValid || gGraphics.presenter.resized == nullptr) return;
  gGraphics.presenter.resized(gGraphics.surface);
}


}  // namespace platform
