// PNG files and buffers of the graphics surface (libpng): for the kitty presenter, for tests
// and for the pictures a test writes of each phase.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/system/files.h"
#include "platform/model/graphics.h"

namespace platform {

// The surface as a 16-colour palette PNG; false when libpng fails.
bool EncodeSurfacePng(const GraphicsSurface& g, std::vector<uint8_t>& out);
// An RGB picture as a PNG.
bool EncodeRgbPng(const RgbImage& image, std::vector<uint8_t>& out);
// Any PNG as an RGB picture; false when the bytes are not a PNG.
bool DecodePng(const std::vector<uint8_t>& png, RgbImage& image);

// The surface written as a PNG file (replacing the file).
IoResult WriteSurfacePng(const std::string& path, const GraphicsSurface& g);
IoResult ReadPngFile(const std::string& path, RgbImage& image);

}  // namespace platform
