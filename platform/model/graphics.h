// The graphics surface: a 640 x 350, 16-colour software raster with the drawing operations of
// the data path view (lines, rectangles, polygons, fills, 8 x 8 text), and the presenter that
// shows it to the user.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

constexpr int kGraphicsWidth = 640;
constexpr int kGraphicsHeight = 350;
constexpr int kGraphicsPixels = kGraphicsWidth * kGraphicsHeight;
constexpr int kGlyphSize = 8;

enum class LineStyle : uint8_t { Solid, Dotted };
enum class TextDirection : uint8_t { Horizontal, Vertical };
constexpr int kThinLine = 1;
constexpr int kThickLine = 3;
// Dotted lines: two pixels on, two off, counted along the line from its first point.
constexpr uint16_t kDottedPattern = 0xCCCC;

// What else is known of a pixel besides its colour, for presenters that cannot show pixels
// and redraw the picture from its parts.
constexpr uint8_t kMarkLine = 0x01;    // drawn by a line
constexpr uint8_t kMarkThick = 0x02;   // by a thick line
constexpr uint8_t kMarkDotted = 0x04;  // by dotted lines only
constexpr uint8_t kMarkText = 0x08;    // part of a glyph

struct GraphicsPoint {
  int x;
  int y;
};

// A text as it was written, for presenters that show texts as characters.
struct SurfaceText {
  int x;
  int y;
  TextDirection direction;
  std::string cp437;
};

struct GraphicsSurface {
  std::array<uint8_t, kGraphicsPixels> pixels{};  // palette index 0-15, row by row
  std::array<uint8_t, kGraphicsPixels> marks{};
  std::vector<SurfaceText> texts;  // in the order written, since the last clear
  uint8_t colour = 15;
  uint8_t fillColour = 8;
  LineStyle style = LineStyle::Solid;
  int thickness = kThinLine;
  TextDirection direction = TextDirection::Horizontal;
  int currentX = 0;
  int currentY = 0;
};

// The one surface of the program.
GraphicsSurface& Graphics();
// Black, no texts, the defaults: white, solid thin lines, dark grey fill, horizontal text, (0,0).
void ResetSurface(GraphicsSurface& g);

// Every pixel to the background colour 0; the current point to (0,0).
void ClearSurface(GraphicsSurface& g);
void SetColour(GraphicsSurface& g, uint8_t colour);
void SetLineStyle(GraphicsSurface& g, LineStyle style, int thickness);
void SetFill(GraphicsSurface& g, uint8_t colour);  // solid pattern
void SetTextDirection(GraphicsSurface& g, TextDirection direction);
void MoveTo(GraphicsSurface& g, int x, int y);
void Line(GraphicsSurface& g, int x1, int y1, int x2, int y2);
void RectangleOutline(GraphicsSurface& g, int x1, int y1, int x2, int y2);
// Closed figures: the last point joins the first.
void PolygonOutline(GraphicsSurface& g, std::span<const GraphicsPoint> points);
// Interior in the fill colour, then the outline in the current line style and colour.
void FillPolygon(GraphicsSurface& g, std::span<const GraphicsPoint> points);
// Code page 437 text at the current point. Horizontal text lies in 8 x 8 cells to the right of
// and below the point and moves the point past its end. Vertical text is turned a quarter turn
// counter-clockwise to read upward, in the 8-pixel column that ends at the point's x, from the
// point's y downward; it leaves the point where it is.
void OutText(GraphicsSurface& g, std::string_view cp437);
void OutTextXY(GraphicsSurface& g, int x, int y, std::string_view cp437);

uint8_t PixelAt(const GraphicsSurface& g, int x, int y);  // 0 outside the surface
uint8_t MarkAt(const GraphicsSurface& g, int x, int y);

// The 8 x 8 glyph of a code page 437 byte, row by row, bit 7 the leftmost pixel.
const std::array<uint8_t, 8>& Glyph(uint8_t cp437);

// The palette as the PC's colour display showed it, 8 bits per component.
struct Rgb {
  uint8_t r, g, b;
};
Rgb PaletteColour(uint8_t index);

// An RGB picture: the surface, possibly scaled, as presenters and files take it.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // 3 bytes a pixel, row by row
};
// A picture in palette indices.
struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> index;  // row by row
};
// The surface in RGB at its own size.
RgbImage SurfaceRgb(const GraphicsSurface& g);
// The surface scaled to width x height. Enlarging repeats pixels; shrinking keeps, of the
// pixels that fall on one, the brightest, so that no thin line is lost.
IndexedImage ScaleSurfaceIndexed(const GraphicsSurface& g, int width, int height);
RgbImage RgbFromIndexed(const IndexedImage& image);
RgbImage ScaleSurface(const GraphicsSurface& g, int width, int height);
// The surface shrunk to width x height (at most its own size) by averaging: each pixel takes
// the mean colour of the part of the surface it covers, each surface pixel weighed by how
// much of it lies inside. Thin lines and 8 x 8 text become shades instead of being dropped
// or thickened, so they stay legible down to about half the size.
RgbImage ShadeSurface(const GraphicsSurface& g, int width, int height);
// The largest picture that fits an area of width x height: a whole multiple of 640 x 350 when
// one fits, else the surface shrunk to fit with its proportions; 640 x 350 when the area is
// unknown (0).
void FitPicture(int areaWidth, int areaHeight, int& width, int& height);

// ---- the presenter: what shows the surface to the user ----

struct GraphicsPresenter {
  const char* name = "";
  void (*open)() = nullptr;                          // the picture is about to be shown
  void (*show)(const GraphicsSurface&) = nullptr;    // show it (called only when it changed)
  uint8_t (*readKey)() = nullptr;                    // a key, while the picture is shown
  void (*close)() = nullptr;                         // give the screen back to the text page
  void (*resized)(const GraphicsSurface&) = nullptr; // show it again on a resized screen
};

// The presenter until the terminal's is chosen: it shows nothing and takes its keys from the
// console.
GraphicsPresenter NoPresenter();
void SetGraphicsPresenter(const GraphicsPresenter& presenter);

// Opening resets the one surface and hands it to the presenter; closing gives the screen back.
void OpenGraphics();
void CloseGraphics();
bool GraphicsOpen();
// Shows the one surface if it changed since it was last shown, then reads one key.
uint8_t GraphicsReadKey();
// The screen the picture is on was resized: the presenter shows what it showed again.
void RedrawGraphics();


}  // namespace platform
