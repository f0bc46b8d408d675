// Build-time tool: turns a gzipped PSF1 console font of 8 x 8 or 8 x 16 glyphs into a C++ table
// of 256 glyphs in code page 437 order: the graphics surface's font (8 x 8) or the text page's
// font in the browser (8 x 16), named kFont8x8 or kFont8x16 after the height.
//
//   tarkino_generators_fontgen FONT.psf.gz OUTPUT.h
//
// Each code page byte takes the glyph that the font's Unicode table gives for the byte's code
// point (bytes below 32 and 127 stand for their picture glyphs). The glyphs are not in code page
// order, so the table decides; a code point the font lacks (Uni2-VGA8 has no ► ◄ ₧ ⌐ ∞ ∩ ≡)
// takes the font's replacement glyph, or "?" when it has none.
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/model/cp437.h"

namespace {

constexpr uint8_t kPsf1Magic0 = 0x36;
constexpr uint8_t kPsf1Magic1 = 0x04;
constexpr uint8_t kPsf1Mode512 = 0x01;
constexpr uint8_t kPsf1ModeHasTab = 0x02;
constexpr uint16_t kPsf1Separator = 0xFFFF;
constexpr uint16_t kPsf1StartSequence = 0xFFFE;

bool ReadGzip(const char* path, std::vector<uint8_t>& out) {
  gzFile f = gzopen(path, "rb");
  if (f == nullptr) return false;
  std::array<uint8_t, 4096> buf{};
  int n = 0;
  while ((n = gzread(f, buf.data(), static_cast<unsigned>(buf.size()))) > 0) {
    out.insert(out.end(), buf.begin(), buf.begin() + n);
  }
  const bool ok = n == 0;
  gzclose(f);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FONT.psf.gz OUTPUT.h\n", argv[0]);
    return 2;
  }
  std::vector<uint8_t> psf;
  if (!ReadGzip(argv[1], psf)) {
    std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
    return 1;
  }
  if (psf.size() < 4 || psf[0] != kPsf1Magic0 || psf[1] != kPsf1Magic1) {
    std::fprintf(stderr, "%s: %s is not a PSF1 font\n", argv[0], argv[1]);
    return 1;
  }
  const uint8_t mode = psf[2];
  const size_t height = psf[3];
  const size_t glyphs = (mode & kPsf1Mode512) != 0 ? 512 : 256;
  if ((height != 8 && height != 16) || psf.size() < 4 + glyphs * height) {
    std::fprintf(stderr, "%s: %s is not a font of 8 x 8 or 8 x 16 glyphs\n", argv[0], argv[1]);
    return 1;
  }

  // Code point -> the glyphs that name it (fonts give some glyphs as stand-ins for others).
  std::multimap<char32_t, size_t> glyphOf;
  if ((mode & kPsf1ModeHasTab) != 0) {
    size_t at = 4 + glyphs * height;
    size_t glyph = 0;
    bool inSequence = false;
    while (glyph < glyphs && at + 1 < psf.size()) {
      const uint16_t v = static_cast<uint16_t>(psf[at] | (psf[at + 1] << 8));
      at += 2;
      if (v == kPsf1Separator) {
        ++glyph;
        inSequence = false;
      } else if (v == kPsf1StartSequence) {
        inSequence = true;  // combining sequences name no single code point
      } else if (!inSequence) {
        glyphOf.emplace(v, glyph);
      }
    }
  }

  std::FILE* out = std::fopen(argv[2], "w");
  if (out == nullptr) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
    return 1;
  }
  std::fprintf(out,
               "// Generated at build time by tarkino_generators_fontgen from %s: do not edit.\n"
               "// The 8 x %zu font of the %s, code page 437 order, bit 7 leftmost.\n"
               "#pragma once\n\n#include <array>\n#include <cstdint>\n\n"
               "namespace platform {\n\n"
               "inline constexpr std::array<std::array<uint8_t, %zu>, 256> kFont8x%zu = {{\n",
               argv[1], height, height == 8 ? "graphics surface" : "text page in the browser",
               height, height);
  int missing = 0;
  for (int b = 0; b < 256; ++b) {
    const char32_t cp = platform::Cp437ToUnicode(static_cast<uint8_t>(b));
    // The glyph at the byte's own position when it names the code point, else the first that does.
    size_t glyph = static_cast<size_t>(b);
    const auto [first, last] = glyphOf.equal_range(cp);
    bool named = false;
    for (auto it = first; it != last; ++it) named = named || it->second == glyph;
    if (!named && first != last) {
      glyph = first->second;
    } else if (first == last) {
      auto stand = glyphOf.find(U'\uFFFD');
      if (stand == glyphOf.end()) stand = glyphOf.find(U'?');
      glyph = stand != glyphOf.end() ? stand->second : static_cast<size_t>(b);
      ++missing;
    }
    std::fprintf(out, "    {{");
    for (size_t r = 0; r < height; ++r) {
      std::fprintf(out, "0x%02X%s", psf[4 + glyph * height + r], r + 1 < height ? ", " : "");
    }
    std::fprintf(out, "}},  // %d U+%04X\n", b, static_cast<unsigned>(cp));
  }
  std::fprintf(out, "}};\n\n}  // namespace platform\n");
  const bool ok = std::fclose(out) == 0;
  if (missing > 0) {
    std::fprintf(stderr, "%s: %d code points not in the font, shown by its replacement glyph\n", argv[0], missing);
  }
  return ok ? 0 : 1;
}
