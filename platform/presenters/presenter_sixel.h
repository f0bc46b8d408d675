// The picture inside terminals that show sixel graphics (xterm, mlterm, foot, WezTerm, ...).
#pragma once

#include <string>
#include <vector>

#include "platform/model/graphics.h"

namespace platform {

// As many colour registers as a picture uses at most: what a VT340, and xterm in its mode, has.
constexpr int kSixelRegisters = 16;

// A picture in colour registers: each pixel a register, and the colour of each register.
struct SixelImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> index;  // row by row
  std::vector<Rgb> registers;
};

// The surface at width x height: at its own size or enlarged, in the palette's colours; shrunk,
// in averaged shades (a grey picture, as the data path is, in 16 even greys, which hold black,
// dark grey and white exactly; any other in the nearest palette colours).
SixelImage SixelPicture(const GraphicsSurface& g, int width, int height);
// A picture as one sixel image (DCS ... ST) at 1:1 pixel aspect.
std::string EncodeSixel(const SixelImage& image);
// A picture in palette indices, each register the palette's colour.
std::string EncodeSixel(const IndexedImage& image);
// The picture's size on a text area of width x height pixels: the text row at the bottom is
// left free, since a sixel image that reaches the last row scrolls the terminal.
void SixelPictureSize(int areaWidth, int areaHeight, int& width, int& height);
GraphicsPresenter SixelPresenter();

}  // namespace platform
