// The picture inside terminals that show sixel graphics (xterm, mlterm, foot, WezTerm, ...).
#pragma once

#include <string>

#include "platform/graphics.h"

namespace platform {

// A picture as one sixel image (DCS ... ST) at 1:1 pixel aspect, in the palette's colours.
std::string EncodeSixel(const IndexedImage& image);
// The picture's size on a text area of width x height pixels: the text row at the bottom is
// left free, since a sixel image that reaches the last row scrolls the terminal.
void SixelPictureSize(int areaWidth, int areaHeight, int& width, int& height);
GraphicsPresenter SixelPresenter();

}  // namespace platform
