// PNG encoding and decoding through libpng's simplified interface.
#include "platform/presenters/png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

// Turns the surface or an RGB picture into PNG bytes and back in memory, with two functions that
// carry those bytes to and from files. Each encoder calls libpng twice, first without a buffer to
// learn the size and then to fill one of that size. The libpng image is freed on every way out
// once it is set up.
bool EncodeSurfacePng(const GraphicsSurface& g, std::vector<uint8_t>& out) {
  std::array<uint8_t, 16 * 3> colourMap{};
  for (uint8_t i = 0; i < 16; ++i) {
    const Rgb c = PaletteColour(i);
    colourMap[i * 3u] = c.r;
    colourMap[i * 3u + 1] = c.g;
    colourMap[i * 3u + 2] = c.b;
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = kGraphicsWidth;
  image.height = kGraphicsHeight;
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 16;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, g.pixels.data(), kGraphicsWidth, colourMap.data())) {
    png_image_free(&image);
    return false;
  }
  out.resize(size);
  const bool ok =
      png_image_write_to_memory(&image, out.data(), &size, 0, g.pixels.data(), kGraphicsWidth, colourMap.data()) != 0;
  // The second call may report fewer bytes than were reserved, so the buffer is cut to the real
  // length; on failure it is emptied.
  out.resize(ok ? size : 0);
  png_image_free(&image);
  return ok;
}

bool EncodeRgbPng(const RgbImage& rgb, std::vector<uint8_t>& out) {
  png_image image;
  // libpng needs the structure zeroed, with its version set, before the first call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(rgb.width);
  image.height = static_cast<png_uint_32>(rgb.height);
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // The row stride is three bytes a pixel without padding: a width of 320 gives 960.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.rgb.data(), rgb.width * 3, nullptr)) {
    png_image_free(&image);
    return false;
  }
  out.resize(size);
  const bool ok = png_image_write_to_memory(&image, out.data(), &size, 0, rgb.rgb.data(), rgb.width * 3, nullptr) != 0;
  out.resize(ok ? size : 0);
  png_image_free(&image);
  return ok;
}

bool DecodePng(const std::vector<uint8_t>& png, RgbImage& out) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png.empty() || !png_image_begin_read_from_memory(&image, png.data(), png.size())) {
    png_image_free(&image);
    return false;
  }
  // Set after the header is read, which fills in the file's own format, and before PNG_IMAGE_SIZE,
  // which depends on it. libpng then converts whatever the file holds to RGB.
  image.format = PNG_FORMAT_RGB;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgb.assign(PNG_IMAGE_SIZE(image), 0);
  const bool ok = png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  // A picture that broke off halfway is not handed out.
  if (!ok) out = RgbImage{};
  return ok;
}

IoResult WriteSurfacePng(const std::string& path, const GraphicsSurface& g) {
  std::vector<uint8_t> bytes;
  // Encoding comes before fopen, so a failure here leaves an existing file as it was.
  if (!EncodeSurfacePng(g, bytes)) return kIoInvalidAccess;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return IoResultFromErrno(errno);
  const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), f);
  const int err = errno;
  // fclose writes out what is still buffered, so a full disk may show only here.
  if (std::fclose(f) != 0) return IoResultFromErrno(errno);
  return written == bytes.size() ? kIoOk : (err != 0 ? IoResultFromErrno(err) : kIoDiskFull);
}

IoResult ReadPngFile(const std::string& path, RgbImage& image) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return IoResultFromErrno(errno);
  std::vector<uint8_t> bytes;
  std::array<uint8_t, 65536> buf{};
  size_t n = 0;
  while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) bytes.insert(bytes.end(), buf.begin(), buf.begin() + n);
  // fread gives 0 both at the end and on an error; only ferror tells them apart, and it must be
  // asked before the file is closed.
  const bool readError = std::ferror(f) != 0;
  std::fclose(f);
  if (readError) return kIoShortRead;
  // An empty file gets this far and is turned down by DecodePng.
  return DecodePng(bytes, image) ? kIoOk : kIoInvalidAccess;
}

}  // namespace platform
