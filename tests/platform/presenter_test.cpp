// What shows the graphics surface: sixel and kitty output decoded back to pixels, the braille
// text picture, the window (SDL's offscreen driver), and the start-up probe of the terminal.
#include <SDL.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sixel/sixel.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/model/console.h"
#include "platform/model/cp437.h"
#include "platform/model/graphics.h"
#include "platform/presenters/graphics_probe.h"
#include "tests/doubles/headless.h"
#include "platform/presenters/png.h"
#include "platform/presenters/presenter_braille.h"
#include "platform/presenters/presenter_kitty.h"
#include "platform/presenters/presenter_output.h"
#include "platform/presenters/presenter_sixel.h"
#include "platform/presenters/presenter_window.h"

// SDL opens a D-Bus connection whose library keeps one buffer to the end of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

using platform::GraphicsPoint;
using platform::GraphicsSurface;

// A picture with every kind of thing the data path has: fills, thin and thick, dotted, text.
GraphicsSurface SamplePicture() {
  // The sixel, kitty, braille and window tests share this picture. Some of their checks depend on
  // what is drawn: the bright braille cell needs the thick line, and the count of shades in the
  // small kitty picture needs thin lines and text.
  GraphicsSurface g;
  platform::ResetSurface(g);
  const GraphicsPoint ual[] = {{120, 190}, {160, 190}, {200, 240}, {160, 240}, {140, 220}, {120, 240}, {80, 240}};
  platform::FillPolygon(g, ual);
  platform::SetLineStyle(g, platform::LineStyle::Dotted, 1);
  platform::Line(g, 0, 100, 640, 100);
  platform::SetLineStyle(g, platform::LineStyle::Solid, 3);
  platform::Line(g, 470, 20, 470, 170);
  platform::SetLineStyle(g, platform::LineStyle::Solid, 1);
  platform::Line(g, 5, 320, 635, 320);
  platform::OutTextXY(g, 5, 335, "ESTADO : Fin ciclo Io");
  // The direction is a setting of the surface and stays until changed, so it is put back to
  // horizontal after the one vertical text.
  platform::SetTextDirection(g, platform::TextDirection::Vertical);
  platform::OutTextXY(g, 425, 7, "777");
  platform::SetTextDirection(g, platform::TextDirection::Horizontal);
  platform::SetColour(g, 4);  // a colour the data path never uses, to prove the palette
  platform::Line(g, 600, 340, 639, 349);
  return g;
}

// ---- sixel ----

platform::RgbImage DecodeSixel(const std::string& sixel) {
  unsigned char* pixels = nullptr;
  unsigned char* palette = nullptr;
  int width = 0, height = 0, colours = 0;
  // A copy, because libsixel takes a pointer to bytes that are not const.
  std::string bytes = sixel;
  platform::RgbImage out;
  const SIXELSTATUS status = sixel_decode_raw(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size()),
                                              &pixels, &width, &height, &palette, &colours, nullptr);
  // A failed decode gives back the empty image, 0 by 0, which the callers notice when they compare
  // the sizes.
  if (SIXEL_FAILED(status)) return out;
  out.width = width;
  out.height = height;
  out.rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  for (size_t i = 0; i < static_cast<size_t>(width) * static_cast<size_t>(height); ++i) {
    // Each pixel is one byte, an index into a palette of three bytes per colour: index 2 starts at
    // palette byte 6.
    const unsigned char* c = palette + static_cast<size_t>(pixels[i]) * 3;
    out.rgb[i * 3] = c[0];
    out.rgb[i * 3 + 1] = c[1];
    out.rgb[i * 3 + 2] = c[2];
  }
  // libsixel allocated both buffers. With no allocator passed in it uses malloc, so free is the
  // right call, and it comes after the colours are copied out.
  std::free(pixels);
  std::free(palette);
  return out;
}

// Sixel colours are percentages: each component comes back within one step of 255 / 100.
size_t Differing(const platform::RgbImage& a, const platform::RgbImage& b, int tolerance) {
  // Pictures of different size cannot be compared pixel by pixel. The largest value is returned so
  // that this cannot pass for 0 differences.
  if (a.width != b.width || a.height != b.height) return SIZE_MAX;
  size_t n = 0;
  for (size_t i = 0; i < a.rgb.size(); i += 3) {
    for (size_t k = 0; k < 3; ++k) {
      if (std::abs(int{a.rgb[i + k]} - int{b.rgb[i + k]}) > tolerance) {
        ++n;
        // A pixel counts once, however many of its three components differ.
        break;
      }
    }
  }
  return n;
}

TEST(SixelTest, DecodesToExactlyTheRastersPixels) {
  const GraphicsSurface g = SamplePicture();
  struct Case {
    // The raster's own size, its double and its half, so that copying, enlarging and shrinking are
    // all covered.
    int width, height;
  } cases[] = {{640, 350}, {1280, 700}, {320, 175}};
  for (const Case& c : cases) {
    const platform::IndexedImage image = platform::ScaleSurfaceIndexed(g, c.width, c.height);
    const std::string sixel = platform::EncodeSixel(image);
    EXPECT_EQ(sixel.rfind("\x1bP", 0), 0u);
    EXPECT_EQ(sixel.substr(sixel.size() - 2), "\x1b\\");
    const platform::RgbImage decoded = DecodeSixel(sixel);
    EXPECT_EQ(decoded.width, c.width);
    EXPECT_EQ(decoded.height, c.height);
    // The comparison is with the scaled indexed image, not with the surface, so the test judges
    // the encoder and not the scaling. The tolerance of 2 covers the percentages: 170 is 66.7 per
    // cent, goes out as 67 and comes back as 170.85.
    EXPECT_EQ(Differing(decoded, platform::RgbFromIndexed(image), 2), 0u) << c.width << "x" << c.height;
  }
}

TEST(SixelTest, PictureLeavesTheBottomTextRowFree) {
  int w = 0, h = 0;
  // A size of 0 by 0 means that the terminal gave no pixel size, and the raster's own size is
  // used.
  platform::SixelPictureSize(0, 0, w, h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 350);
  platform::SixelPictureSize(1280, 720, w, h);  // 700 would reach the last row
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 350);
  // With 25 text rows, 750 pixels make rows of 30 and leave 720 above the last one, so the double
  // height of 700 fits. In the case before, 720 pixels leave about 691, and the factor falls back
  // to 1.
  platform::SixelPictureSize(1400, 750, w, h);
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 700);
}

// ---- kitty ----

std::vector<uint8_t> FromBase64(std::string_view s) {
  // A decoder of the test's own, so that the presenter's Base64 is checked against something other
  // than itself.
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::vector<uint8_t> out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : s) {
    const int v = value(c);
    // The '=' padding is skipped like other characters outside the alphabet; it carries no bits.
    if (v < 0) continue;
    // Six bits go in per character and a byte comes out as soon as eight are there. For "TWE=": T
    // and W (19 and 22) make 12 bits, the top eight are 77, 'M', and 4 stay; E adds 6 and gives
    // 97, 'a'. The last 2 bits are left over and dropped. Old bits stay in the accumulator, but
    // the cast to one byte removes them.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>(acc >> bits));
    }
  }
  return out;
}

// One graphics command, split at its first semicolon: the control keys before it, the base64 data
// after it.
struct KittyChunk {
  std::string keys;
  std::string payload;
};
// Collects the graphics commands in order and passes over other bytes between them, such as cursor
// moves. Each command must be closed by ESC backslash.
std::vector<KittyChunk> KittyChunks(const std::string& bytes) {
  std::vector<KittyChunk> out;
  size_t at = 0;
  while ((at = bytes.find("\x1b_G", at)) != std::string::npos) {
    const size_t end = bytes.find("\x1b\\", at);
    // The opening ESC _ G is three bytes long, hence the 3 in both places; the closing ESC
    // backslash is two, hence the step of 2 below.
    const std::string body = bytes.substr(at + 3, end - at - 3);
    const size_t semi = body.find(';');
    // Without a semicolon, semi is npos: the first substr then takes the whole body as keys, and
    // the payload is set empty.
    out.push_back({body.substr(0, semi), semi == std::string::npos ? "" : body.substr(semi + 1)});
    at = end + 2;
  }
  return out;
}

TEST(KittyTest, PayloadDecodesToTheRastersPixels) {
  GraphicsSurface g = SamplePicture();
  // Noise, so that the picture takes several chunks.
  uint32_t seed = 12345;
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 1103515245 + 12345;
    // The top four bits give a colour from 0 to 15, the whole range of the palette.
    platform::SetColour(g, static_cast<uint8_t>(seed >> 28));
    const int x = static_cast<int>((seed >> 8) % 640);
    const int y = static_cast<int>((seed >> 3) % 350);
    // A line from a point to itself sets a single pixel.
    platform::Line(g, x, y, x, y);
  }
  std::vector<uint8_t> png;
  ASSERT_TRUE(platform::EncodeSurfacePng(g, png));
  const std::vector<KittyChunk> chunks = KittyChunks(platform::KittyShowCommands(png));
  ASSERT_GE(chunks.size(), 2u);  // the picture is larger than one chunk
  // The first chunk carries all the settings: show at once, PNG data, image number, no answers
  // wanted, cursor left in place. The later chunks carry just the m key, 1 while more follow and 0
  // on the last.
  EXPECT_EQ(chunks.front().keys, "a=T,f=100,i=7301,p=1,q=2,C=1,m=1");
  std::string payload;
  for (size_t i = 0; i < chunks.size(); ++i) {
    // The kitty protocol allows at most 4096 bytes of payload in a chunk. The pieces are joined
    // before decoding, because base64 padding may stand only at the end of the whole.
    EXPECT_LE(chunks[i].payload.size(), 4096u);
    if (i > 0) {
      EXPECT_EQ(chunks[i].keys, i + 1 < chunks.size() ? "m=1" : "m=0");
    }
    payload += chunks[i].payload;
  }
  EXPECT_EQ(payload.size() % 4, 0u);
  platform::RgbImage decoded;
  ASSERT_TRUE(platform::DecodePng(FromBase64(payload), decoded));
  // PNG loses nothing, so the tolerance is 0 here, unlike for sixel.
  EXPECT_EQ(Differing(decoded, platform::SurfaceRgb(g), 0), 0u);
}

TEST(KittyTest, Base64OfEveryTailLength) {
  EXPECT_EQ(platform::Base64({}), "");
  // One byte over a group of three needs two '=' signs, two bytes need one, and a full group needs
  // none.
  EXPECT_EQ(platform::Base64({'M'}), "TQ==");
  EXPECT_EQ(platform::Base64({'M', 'a'}), "TWE=");
  EXPECT_EQ(platform::Base64({'M', 'a', 'n'}), "TWFu");
  // The image number is the one KittyShowCommands uses; with another number the picture would stay
  // on the screen.
  EXPECT_EQ(platform::KittyDeleteCommand(), "\x1b_Ga=d,d=I,i=7301,q=2\x1b\\");
}

// A terminal that records what the presenters send.
struct Recorded {
  // Suspend, resume and each write go into one list in the order they came, so a test can check
  // the order as well as the bytes. A plain open, show and close gives five entries: suspend, what
  // open writes, the picture, what close writes, resume.
  std::vector<std::string> calls;
  // Zero by zero stands for a terminal that does not tell its pixel size.
  int width = 0, height = 0;
  int columns = 80, rows = 25;
  int smallAnswers = 0;  // how many times more the terminal says it is 40 x 12
  // The function the presenter wants called on a resize. A test calls it to play a resize and
  // expects null again after the close.
  void (*onResize)() = nullptr;
};
// The lambdas in Recorder capture nothing, so they reach the record through this global. It has to
// be reset before each use.
Recorded gRecorded;
platform::PictureTerminal Recorder() {
  platform::PictureTerminal t;
  t.suspend = [] { gRecorded.calls.push_back("suspend"); };
  t.write = [](std::string_view b) { gRecorded.calls.emplace_back(b); };
  t.resume = [] { gRecorded.calls.push_back("resume"); };
  t.pixelSize = [](int& w, int& h) {
    w = gRecorded.width;
    h = gRecorded.height;
  };
  t.cellSize = [](int& c, int& r) {
    const bool small = gRecorded.smallAnswers > 0;
    // Each question uses up one small answer, so the terminal grows back to its set size without
    // the test stepping in while a key is being read.
    if (small) --gRecorded.smallAnswers;
    c = small ? 40 : gRecorded.columns;
    r = small ? 12 : gRecorded.rows;
  };
  t.watchResize = [](void (*hook)()) { gRecorded.onResize = hook; };
  return t;
}

class RecordedTerminalTest : public ::testing::Test {
 protected:
  // The picture terminal is one setting for the whole process. It is replaced before each test and
  // the real one is put back after it, so that later tests do not write into this record.
  void SetUp() override {
    gRecorded = Recorded{};
    platform::SetPictureTerminal(Recorder());
  }
  void TearDown() override { platform::SetPictureTerminal(platform::RealPictureTerminal()); }
};

TEST_F(RecordedTerminalTest, KittyScalesToTheTextAreaAndRemovesItsPictureAtTheEnd) {
  // 1300 by 760 has room for twice the raster, 1280 by 700, above the last row: 760 less 30 is
  // 730. The spare pixels stay unused, since the factor is whole.
  gRecorded.width = 1300;
  gRecorded.height = 760;
  const GraphicsSurface g = SamplePicture();
  const platform::GraphicsPresenter p = platform::KittyPresenter();
  p.open();
  p.show(g);
  p.close();
  ASSERT_EQ(gRecorded.calls.size(), 5u);
  EXPECT_EQ(gRecorded.calls[0], "suspend");
  EXPECT_EQ(gRecorded.calls[2].rfind("\x1b[H", 0), 0u);  // from the top left corner
  std::string payload;
  for (const KittyChunk& c : KittyChunks(gRecorded.calls[2])) payload += c.payload;
  platform::RgbImage decoded;
  ASSERT_TRUE(platform::DecodePng(FromBase64(payload), decoded));
  EXPECT_EQ(Differing(decoded, platform::ScaleSurface(g, 1280, 700), 0), 0u);
  // The picture must be deleted before resume: the text screen drawn afterwards would not be sure
  // to remove an image.
  EXPECT_EQ(gRecorded.calls[3].rfind(platform::KittyDeleteCommand(), 0), 0u);
  EXPECT_EQ(gRecorded.calls[4], "resume");
}

TEST_F(RecordedTerminalTest, KittyShrunkToASmallTextAreaIsInShadesAndSaysSo) {
  // Smaller than 640 by 350, so no whole factor fits and the picture has to shrink.
  gRecorded.width = 484;
  gRecorded.height = 329;
  const GraphicsSurface g = SamplePicture();
  const platform::GraphicsPresenter p = platform::KittyPresenter();
  p.open();
  p.show(g);
  p.close();
  ASSERT_GE(gRecorded.calls.size(), 3u);
  const std::string& shown = gRecorded.calls[2];
  std::string payload;
  for (const KittyChunk& c : KittyChunks(shown)) payload += c.payload;
  platform::RgbImage decoded;
  ASSERT_TRUE(platform::DecodePng(FromBase64(payload), decoded));
  EXPECT_EQ(decoded.width, 484);
  // One of 25 rows is 329 / 25 = 13 pixels, so the picture may be at most 316 high.
  EXPECT_LE(decoded.height, 329 - 329 / 25);  // the last text row stays free for the line
  // Thin lines and text come out as shades between the palette's colours.
  size_t between = 0;
  // A pixel equal to none of the 16 palette colours must be a mixture. Shrinking that simply left
  // out pixels would give none of these, and thin lines could disappear.
  for (size_t i = 0; i < decoded.rgb.size(); i += 3) {
    bool palette = false;
    for (uint8_t c = 0; c < 16; ++c) {
      const platform::Rgb p = platform::PaletteColour(c);
      palette = palette || (decoded.rgb[i] == p.r && decoded.rgb[i + 1] == p.g && decoded.rgb[i + 2] == p.b);
    }
    between += palette ? 0 : 1;
  }
  EXPECT_GT(between, 1000u);
  const size_t notice = shown.find(platform::kShrunkPictureNotice);
  ASSERT_NE(notice, std::string::npos);
  // The 11 characters before the notice are a move to row 25, column 1 (7) and a reset of the
  // attributes (4), so it stands in the free last row and in plain colours.
  EXPECT_EQ(shown.substr(notice - 11, 11), "\x1b[25;1H\x1b[0m");
}

TEST_F(RecordedTerminalTest, SixelShowsFromTheTopLeftCorner) {
  const GraphicsSurface g = SamplePicture();
  const platform::GraphicsPresenter p = platform::SixelPresenter();
  p.open();
  p.show(g);
  p.close();
  ASSERT_EQ(gRecorded.calls.size(), 5u);
  EXPECT_EQ(gRecorded.calls[2].rfind("\x1b[H\x1bP", 0), 0u);
  // Cuts off the three bytes of "\x1b[H", because the decoder expects sixel data from its first
  // byte. No pixel size was set, so the picture has the raster's own size and is compared
  // unscaled.
  const platform::RgbImage decoded = DecodeSixel(gRecorded.calls[2].substr(3));
  EXPECT_EQ(Differing(decoded, platform::SurfaceRgb(g), 2), 0u);
  EXPECT_EQ(gRecorded.calls.back(), "resume");
}

TEST_F(RecordedTerminalTest, AResizeShowsThePictureAgainOrTheSizeNoticeAndKeysWaitForTheWholePicture) {
  struct Case {
    const char* name;
    platform::GraphicsPresenter presenter;
    // The sixel text holds the width 484, so it cannot match a picture of the old size.
    std::string picture;  // how the picture at the new size begins
  } cases[] = {
      {"sixel", platform::SixelPresenter(), "\x1bP0;1;0q\"1;1;484;"},
      {"kitty", platform::KittyPresenter(), "\x1b_Ga=T,f=100,"},
      {"braille", platform::BraillePresenter(), "\x1b[25;1H\x1b[0;37;40m"},
  };
  platform::UseHeadless();
  for (const Case& c : cases) {
    gRecorded = Recorded{};
    // The presenter is chosen before OpenGraphics, because that is where its open is expected to
    // take effect.
    platform::SetGraphicsPresenter(c.presenter);
    platform::OpenGraphics();
    // A reference to the live surface, not a copy: the resize below has no picture passed to it,
    // so what it draws must come from here.
    platform::GraphicsSurface& g = platform::Graphics();
    g = SamplePicture();
    platform::HeadlessKeys("\r");
    EXPECT_EQ(platform::GraphicsReadKey(), 13);
    ASSERT_NE(gRecorded.onResize, nullptr) << c.name;

    // Smaller pixels, the same cells: the picture again, on a cleared screen.
    gRecorded.width = 484;
    gRecorded.height = 329;
    const size_t before = gRecorded.calls.size();
    gRecorded.onResize();
    ASSERT_GT(gRecorded.calls.size(), before) << c.name;
    std::string again;
    // The writes are joined, because the test checks the order of the bytes and not how they are
    // divided into writes.
    for (size_t i = before; i < gRecorded.calls.size(); ++i) again += gRecorded.calls[i];
    const size_t cleared = again.find("\x1b[2J");
    ASSERT_NE(cleared, std::string::npos) << c.name;
    // The search starts at the clearing: a picture sent before it would be wiped out again.
    EXPECT_NE(again.find(c.picture, cleared), std::string::npos) << c.name;
    if (std::string(c.name) == "kitty") {
      // For kitty the old image is deleted before the screen is cleared, so that the new one does
      // not join it.
      EXPECT_LT(again.find(platform::KittyDeleteCommand()), cleared);
    }

    // Too small: the notice the text screens show, and no picture.
    gRecorded.columns = 60;
    gRecorded.rows = 20;
    const size_t small = gRecorded.calls.size();
    gRecorded.onResize();
    std::string notice;
    for (size_t i = small; i < gRecorded.calls.size(); ++i) notice += gRecorded.calls[i];
    EXPECT_NE(notice.find("Terminal de 60x20: tarkino necesita al menos 80x25."), std::string::npos) << c.name << notice;
    EXPECT_EQ(notice.find(c.picture), std::string::npos) << c.name;

    // An Enter typed while the terminal says it is too small is dropped; the key after it counts.
    gRecorded.columns = 80;
    gRecorded.rows = 25;
    // Just the next question about the size answers 40 by 12; after that it is 80 by 25 again. The
    // Enter falls into the small moment and must not close a picture the user could not see, so
    // readKey returns the 'a'.
    gRecorded.smallAnswers = 1;
    platform::HeadlessKeys("\ra");
    EXPECT_EQ(c.presenter.readKey(), 'a') << c.name;
    platform::CloseGraphics();
    // The hook must be gone after the close, or a later resize would draw the picture over the
    // text screens.
    EXPECT_EQ(gRecorded.onResize, nullptr) << c.name;
  }
  // The presenter outlives the test, so the headless one is put back for the tests that follow.
  platform::SetGraphicsPresenter(platform::HeadlessPresenter());
}

// ---- braille ----

std::string Utf8(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) platform::AppendUtf8(out, c);
  return out;
}

TEST(BrailleTest, LinesBecomeDotsSolidDottedAndBright) {
  struct Case {
    const char* name;
    platform::LineStyle style;
    int thickness;
    // A cell is 8 by 14 pixels and has two by four dots, each 4 wide and 3.5 high. Row 20 lies 6
    // below the top of its cell, and 6 / 3.5 falls in the second dot row. Its two dots are bits
    // 0x02 and 0x10, which make U+2812; the dotted line keeps the right one, U+2810.
    char32_t cell;  // every cell the line crosses
    bool bright;
  } cases[] = {
      // y = 20 is the second of a cell's four dot rows (rows 14-27 of the picture).
      {"solid thin", platform::LineStyle::Solid, 1, U'\u2812', false},
      // Rows 19-21 cross dot rows 1 and 2, each of its own block of two rows: all four light.
      {"solid thick, rows 19-21 over two dot rows", platform::LineStyle::Solid, 3, U'\u28FF', true},
      {"dotted", platform::LineStyle::Dotted, 1, U'\u2810', false},
  };
  for (const Case& c : cases) {
    GraphicsSurface g;
    platform::SetLineStyle(g, c.style, c.thickness);
    platform::Line(g, 0, 20, 639, 20);
    const platform::TextOverlay o = platform::RenderBraille(g);
    ASSERT_EQ(o.columns, 80);
    ASSERT_EQ(o.rows, 25);
    for (int col = 0; col < 80; ++col) {
      EXPECT_EQ(o.At(col, 1).glyph, c.cell) << c.name << " column " << col;
      EXPECT_EQ(o.At(col, 1).bright, c.bright) << c.name;
      // The cells above and below must stay blank, so even the thick line may not spill out of its
      // text row.
      EXPECT_EQ(o.At(col, 0).glyph, U' ') << c.name;
      EXPECT_EQ(o.At(col, 2).glyph, U' ') << c.name;
    }
  }
}

TEST(BrailleTest, FilledFiguresShowOnlyTheirOutline) {
  GraphicsSurface g;
  // The corners are chosen to fall on known cells: x 120 to 160 covers columns 15 to 20, and y 140
  // is the first pixel row of text row 10.
  const GraphicsPoint box[] = {{120, 140}, {160, 140}, {160, 160}, {120, 160}};
  platform::FillPolygon(g, box);
  const platform::TextOverlay o = platform::RenderBraille(g);
  // Rows 10 and 11 hold the box (y 140-167); its middle column has only the top and bottom edges.
  EXPECT_NE(o.At(17, 10).glyph, U' ');
  EXPECT_EQ(o.At(17, 10).glyph & 0x2800, 0x2800u);
  // Bits 0x01 and 0x08 are the two dots of the top row. A lower dot would mean that the filling
  // shows.
  EXPECT_EQ(o.At(17, 10).glyph & 0xFF & ~0x09u, 0u);  // only the top dots
}

TEST(BrailleTest, TextsAreWrittenAsCharactersInTheirNearestCells) {
  GraphicsSurface g;
  platform::OutTextXY(g, 5, 335, platform::Cp437("ESTADO : Antes ejecución."));
  platform::OutTextXY(g, 470, 335, "<RC>- Ciclo siguiente");
  platform::SetTextDirection(g, platform::TextDirection::Vertical);
  platform::OutTextXY(g, 229, 144, "incp");
  // The literal is split before the 7, because "\x027" would be read as one hex escape.
  platform::OutTextXY(g, 425, 7, "\x01\x02" "7");  // control bytes reach the terminal as pictures
  const platform::TextOverlay o = platform::RenderBraille(g);
  const std::string bottom = Utf8(platform::OverlayRow(o, 24));
  // x 5 is nearest to column 1 and y 335 to row 24 (335 / 14 = 23.9). The offset of 1 is in bytes
  // and equals the column here because a one-byte space stands before the text.
  EXPECT_EQ(bottom.find("ESTADO : Antes ejecución."), 1u) << bottom;
  EXPECT_NE(bottom.find("<RC>- Ciclo siguiente"), std::string::npos) << bottom;
  // Vertical texts stand in one column, read from the top.
  std::string down;
  for (int r = 9; r <= 12; ++r) platform::AppendUtf8(down, o.At(28, r).glyph);
  EXPECT_EQ(down, "incp");
  EXPECT_EQ(o.At(52, 0).glyph, U'\u263A');
  // Glyph pixels make no dots of their own.
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) {
      // A text's pixels lie in the raster like a line's. If they were turned into dots too, stray
      // braille would stand around the characters that already say the same.
      EXPECT_FALSE(o.At(c, r).glyph >= 0x2800 && o.At(c, r).glyph <= 0x28FF) << c << "," << r;
    }
}

TEST(BrailleTest, OverlayBytesPositionEveryRowAndCarryNoControlBytes) {
  GraphicsSurface g = SamplePicture();
  // Escape, bell and carriage return as text: sent as they are, they would move the cursor or
  // start a sequence, so the bytes that go out must not contain them raw.
  platform::OutTextXY(g, 5, 10, "\x1b\x07\x0d");
  const std::string bytes = platform::OverlayBytes(platform::RenderBraille(g));
  for (int r = 1; r <= 25; ++r) EXPECT_NE(bytes.find("\x1b[" + std::to_string(r) + ";1H"), std::string::npos) << r;
  // Every byte below 32 is the start of an escape sequence of our own.
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 32) {
      ASSERT_EQ(b, 0x1b) << "at " << i;
      // Reading one past the last byte is allowed for a std::string and gives 0, so an Esc at the
      // very end fails the check instead of reading foreign memory.
      ASSERT_EQ(bytes[i + 1], '[') << "at " << i;
    }
  }
  EXPECT_NE(bytes.find("\x1b[0;1;37;40m"), std::string::npos);  // the thick line is bright
}

// ---- the window, on SDL's offscreen driver ----

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The offscreen driver lets SDL create windows on a machine without a display. The 1 overrides
    // a value that is already set.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // Keys for the terminal side then come from the test and not from a real keyboard.
    platform::UseHeadless();
  }
  void TearDown() override { unsetenv("SDL_VIDEODRIVER"); }
  static void PushKey(SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    // Only the key code is filled in, so the presenter can be tested on that alone. SDL_PushEvent
    // returns 1 when the event was queued, and 0 when a filter took it.
    e.key.keysym.sym = key;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
};

TEST_F(WindowTest, ShowsTheRasterScaledByAWholeFactor) {
  const GraphicsSurface g = SamplePicture();
  const platform::GraphicsPresenter p = platform::WindowPresenter();
  p.open();
  // An ASSERT, because after a fall back to braille there is no window to measure or read.
  ASSERT_FALSE(platform::WindowFellBack()) << SDL_GetError();
  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(platform::WindowGeometry(x, y, w, h));
  ASSERT_EQ(w % 640, 0);
  // The same whole factor both ways: another shape would stretch the picture.
  EXPECT_EQ(w / 640, h / 350);
  EXPECT_EQ(h % 350, 0);
  p.show(g);
  platform::RgbImage shown;
  ASSERT_TRUE(platform::WindowPicture(shown));
  // The picture is read back from the window and must match exactly, so no smoothing is allowed.
  EXPECT_EQ(Differing(shown, platform::ScaleSurface(g, w, h), 0), 0u);
  EXPECT_STREQ(platform::WindowTitle(), "TARKINO - Ruta de Datos");
  p.close();
  // After the close there is no window left, which WindowGeometry reports by returning false.
  EXPECT_FALSE(platform::WindowGeometry(x, y, w, h));
}

TEST_F(WindowTest, TheTerminalSaysThePictureIsInTheWindowUntilItCloses) {
  platform::ResetConsole();
  // Some text and an odd cursor position, so that a screen merely cleared at the end would not
  // pass for one put back.
  platform::GotoXY(1, 12);
  platform::Write("texto de la pantalla");
  platform::GotoXY(7, 3);
  std::array<uint8_t, platform::kPageBytes> before{};
  // The whole page is saved, so the comparison at the end covers the colours as well as the
  // characters.
  platform::ReadPage(before);
  const platform::GraphicsPresenter p = platform::WindowPresenter();
  p.open();
  ASSERT_FALSE(platform::WindowFellBack());
  std::string shown;
  for (int row = 1; row <= 25; ++row) shown += platform::RowText(row) + "\n";
  for (std::string_view line : platform::kWindowHint) EXPECT_NE(shown.find(line), std::string::npos) << shown;
  EXPECT_NE(shown.find("Pulse <RC> aquí o en esa ventana para seguir."), std::string::npos);
  // In the colours of the program's boxes, and the cursor where it was.
  const size_t at = platform::RowText(12).find("La ruta");
  ASSERT_NE(at, std::string::npos);
  // An attribute byte has the background in its high four bits and the text colour in the low
  // ones. The 1 is added because columns count from 1 and string positions from 0.
  EXPECT_EQ(platform::AttrAt(static_cast<int>(at) + 1, 12), (platform::kLightGrey << 4) | platform::kBlue);
  // Writing the hint must leave the cursor where it was, as the program will go on from there.
  EXPECT_EQ(platform::Console().cursorColumn, 7);
  EXPECT_EQ(platform::Console().cursorRow, 3);
  p.close();
  std::array<uint8_t, platform::kPageBytes> after{};
  platform::ReadPage(after);
  EXPECT_EQ(after, before);
}

TEST_F(WindowTest, KeysComeFromTheWindowAndFromTheTerminal) {
  const platform::GraphicsPresenter p = platform::WindowPresenter();
  p.open();
  ASSERT_FALSE(platform::WindowFellBack());
  PushKey(SDLK_a);
  PushKey(SDLK_ESCAPE);
  // A key the view does not use has to be skipped inside readKey: the next call returns Enter, not
  // a code for F5.
  PushKey(SDLK_F5);  // no key for the view
  PushKey(SDLK_RETURN);
  PushKey(SDLK_KP_ENTER);
  EXPECT_EQ(p.readKey(), 'a');
  EXPECT_EQ(p.readKey(), 27);
  EXPECT_EQ(p.readKey(), 13);
  EXPECT_EQ(p.readKey(), 13);
  // The window's queue is empty now, so this Enter can only come from the terminal. The count of 0
  // shows that it was taken and not just looked at.
  platform::HeadlessTypeAhead("\r");
  EXPECT_EQ(p.readKey(), 13);
  EXPECT_EQ(platform::HeadlessKeysLeft(), 0u);
  p.close();
}

TEST_F(WindowTest, NoDisplayMeansTheBraillePicture) {
  // SDL fails on a driver name it does not know, which stands in for a machine without a display.
  setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
  gRecorded = Recorded{};
  // The fallback draws on the terminal, so the recorder is needed here, although this fixture does
  // not set it.
  platform::SetPictureTerminal(Recorder());
  const platform::GraphicsPresenter p = platform::WindowPresenter();
  p.open();
  EXPECT_TRUE(platform::WindowFellBack());
  p.show(SamplePicture());
  p.close();
  platform::SetPictureTerminal(platform::RealPictureTerminal());
  ASSERT_EQ(gRecorded.calls.size(), 5u);
  EXPECT_EQ(gRecorded.calls.front(), "suspend");
  // The braille picture places each row, so it starts with a move to row 1, column 1.
  EXPECT_EQ(gRecorded.calls[2].rfind("\x1b[1;1H", 0), 0u);
  EXPECT_EQ(gRecorded.calls.back(), "resume");
}

TEST(WindowFactorTest, WholeFactorThatFitsTheScreen) {
  EXPECT_EQ(platform::WindowScaleFactor(1024, 704), 1);
  EXPECT_EQ(platform::WindowScaleFactor(1920, 1016), 2);
  // The smaller quotient counts, rounded down: 3840 / 640 is 6, but 2096 / 350 is 5.99, so the
  // factor is 5. The next case would give 0, and the least factor is 1.
  EXPECT_EQ(platform::WindowScaleFactor(3840, 2096), 5);
  EXPECT_EQ(platform::WindowScaleFactor(600, 300), 1);
}

// ---- the start-up probe ----

TEST(ProbeTest, RepliesOfCommonTerminals) {
  struct Case {
    const char* name;
    std::string bytes;
    // seen tells whether a complete attributes answer came, whatever it says. It lets a terminal
    // without graphics be told from one that has not finished answering.
    bool kitty, seen, sixel;
  } cases[] = {
      {"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[?62;c", true, true, false},
      {"xterm with sixel", "\x1b[?63;1;2;4;6;9;15;22c", false, true, true},
      {"sixel last", "\x1b[?62;9;4c", false, true, true},
      {"VTE", "\x1b[?65;1;9c", false, true, false},
      {"14 is not 4", "\x1b[?64;14;44c", false, true, false},
      {"the class is not an attribute", "\x1b[?4;6c", false, true, false},
      {"kitty refusing", "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?62c", false, true, false},
      {"an answer for another image", "\x1b_Gi=7;OK\x1b\\\x1b[?62c", false, true, false},
      {"keys typed meanwhile", "ab\x1b[A\x1b[?62;4c", false, true, true},
      {"attributes not finished", "\x1b[?62;4", false, false, false},
      {"nothing", "", false, false, false},
  };
  for (const Case& c : cases) {
    // The attributes are compared as whole numbers, so 14 and 44 do not count as 4. The first
    // number is the terminal's class and is passed over: "?4;6" is not sixel. A kitty OK counts
    // for image 31 alone, and keys typed in between do not disturb the parsing.
    const platform::TerminalReplies r = platform::ParseTerminalReplies(c.bytes);
    EXPECT_EQ(r.kittyOk, c.kitty) << c.name;
    EXPECT_EQ(r.attributesSeen, c.seen) << c.name;
    EXPECT_EQ(r.sixel, c.sixel) << c.name;
  }
}

TEST(ProbeTest, ChoiceInOrderKittySixelWindowBraille) {
  using K = platform::GraphicsKind;
  // The first reply claims kitty and sixel together and the second sixel with a display present,
  // so each check shows that the better choice wins and not merely that it is possible.
  const platform::TerminalReplies kitty{true, true, true}, sixel{false, true, true}, none{false, true, false};
  EXPECT_EQ(platform::ChooseGraphics(kitty, true), K::Kitty);
  EXPECT_EQ(platform::ChooseGraphics(sixel, true), K::Sixel);
  EXPECT_EQ(platform::ChooseGraphics(none, true), K::Window);
  EXPECT_EQ(platform::ChooseGraphics(none, false), K::Braille);
  // No answers at all and no display still lead to a picture, the one made of text.
  EXPECT_EQ(platform::ChooseGraphics({}, false), K::Braille);
  EXPECT_STREQ(platform::PresenterFor(K::Sixel).name, "sixel");
  EXPECT_STREQ(platform::PresenterFor(K::Window).name, "window");
}

// A pseudo-terminal whose far end answers the query the way a terminal would.
struct FakeTerminal {
  int master = -1, slave = -1;
  std::string heard;
  std::thread answerer;
  // The slave end is handed to the code under test as its terminal, while the master end is read
  // and written by the thread below.
  FakeTerminal() { openpty(&master, &slave, nullptr, nullptr, nullptr); }
  void Answer(std::string reply) {
    answerer = std::thread([this, reply] {
      char buf[256];
      // A read may bring just part of the query, so the bytes are gathered until the attributes
      // request is complete.
      while (heard.find("\x1b[c") == std::string::npos) {
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) return;
        heard.append(buf, static_cast<size_t>(n));
      }
      // An empty reply makes a terminal that listens and stays silent. The (void)! quiets the
      // warning about the unused result of write.
      if (!reply.empty()) (void)!write(master, reply.data(), reply.size());
    });
  }
  ~FakeTerminal() {
    // The thread uses master and heard, so it has to end before they go away. Destroying a
    // std::thread that is still joinable would also end the whole process.
    if (answerer.joinable()) answerer.join();
    close(slave);
    close(master);
  }
};

TEST(ProbeTest, AsksTheTerminalAndReadsItsAnswers) {
  struct Case {
    std::string reply;
    bool kitty, sixel;
  } cases[] = {
      {"\x1b_Gi=31;OK\x1b\\\x1b[?62;c", true, false},
      {"\x1b[?63;1;4c", false, true},
      {"\x1b[?65;1;9c", false, false},
  };
  for (const Case& c : cases) {
    FakeTerminal t;
    ASSERT_GE(t.master, 0);
    termios before{};
    tcgetattr(t.slave, &before);
    t.Answer(c.reply);
    const platform::TerminalReplies r = platform::QueryTerminal(t.slave, t.slave, 10000);
    // The join must come before heard is read, because the other thread writes that string.
    t.answerer.join();
    EXPECT_EQ(t.heard, platform::kGraphicsQuery);
    EXPECT_TRUE(r.attributesSeen);
    EXPECT_EQ(r.kittyOk, c.kitty);
    EXPECT_EQ(r.sixel, c.sixel);
    termios after{};
    tcgetattr(t.slave, &after);
    // The local flags hold echo and line input. If they stayed switched off, the user's shell
    // would be left without echo.
    EXPECT_EQ(after.c_lflag, before.c_lflag);  // the terminal's modes are put back
  }
}

TEST(ProbeTest, ATerminalThatNeverAnswersCostsOnlyTheCap) {
  FakeTerminal t;
  ASSERT_GE(t.master, 0);
  t.Answer("");
  const auto start = std::chrono::steady_clock::now();
  // The cap is 200 ms. The lower check allows for a timer that is a little early, and the upper
  // one is wide so that a busy machine does not fail the test.
  const platform::TerminalReplies r = platform::QueryTerminal(t.slave, t.slave, 200);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(r.attributesSeen);
  EXPECT_GE(took, std::chrono::milliseconds(150));  // it did wait for an answer
  EXPECT_LT(took, std::chrono::seconds(5));
}

// tmux takes the kitty query for the pane's title; inside it (or GNU screen, or over SSH from
// one, where only TERM tells) the query is the device attributes alone.
TEST(ProbeTest, InsideTmuxOrScreenOnlyTheAttributesAreAsked) {
  struct Case {
    // A null pointer means that the variable is unset, an empty string that it is set to nothing.
    // Neither counts as being inside.
    const char* tmux;
    const char* sty;
    const char* term;
    bool inside;
  } cases[] = {
      {nullptr, nullptr, "xterm-256color", false},      {"", "", "xterm-kitty", false},
      {"/tmp/tmux-0/default,9,0", nullptr, "xterm-256color", true},
      {nullptr, "4242.pts-1.host", "xterm", true},      {nullptr, nullptr, "screen", true},
      {nullptr, nullptr, "screen-256color", true},      {nullptr, nullptr, "tmux-256color", true},
  };
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  for (const char* name : {"TMUX", "STY", "TERM"}) {
    const char* v = std::getenv(name);
    // The value is copied at once, because a later setenv may invalidate the pointer from getenv.
    // The optional keeps unset apart from empty, so each variable can be put back exactly as it
    // was.
    saved.emplace_back(name, v != nullptr ? std::optional<std::string>(v) : std::nullopt);
  }
  auto put = [](const char* name, const char* value) {
    if (value != nullptr) setenv(name, value, 1); else unsetenv(name);
  };
  for (const Case& c : cases) {
    put("TMUX", c.tmux);
    put("STY", c.sty);
    put("TERM", c.term);
    // Any one of the three is enough: a TMUX value, an STY value, or a TERM that begins like those
    // of screen or tmux.
    EXPECT_EQ(platform::InsideMultiplexer(), c.inside) << c.term << " TMUX=" << (c.tmux ? c.tmux : "(unset)");
  }
  for (const auto& [name, value] : saved) put(name.c_str(), value ? value->c_str() : nullptr);

  // Inside a multiplexer the query must hold no ESC _ at all, while the attributes request stays,
  // since its answer is what ends the wait.
  EXPECT_EQ(platform::ProbeQuery(true).find("\x1b_"), std::string_view::npos);
  EXPECT_NE(platform::ProbeQuery(true).find("\x1b[c"), std::string_view::npos);
  EXPECT_NE(platform::ProbeQuery(false).find("\x1b_G"), std::string_view::npos);
}

TEST(ProbeTest, AWindowNeedsADisplayAndARealVideoDriver) {
  const char* display = std::getenv("DISPLAY");
  // Copied before the changes below, which may invalidate the pointer. The pointer itself is then
  // used just to tell whether the variable was set.
  const std::string saved = display != nullptr ? display : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  EXPECT_FALSE(platform::WindowDisplayPresent());
  // This display need not exist: with the offscreen driver the answer has to be no even though
  // DISPLAY is set, as such a window would not be visible to anyone.
  setenv("DISPLAY", ":99999", 1);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  EXPECT_FALSE(platform::WindowDisplayPresent());
  unsetenv("SDL_VIDEODRIVER");
  if (display != nullptr) setenv("DISPLAY", saved.c_str(), 1); else unsetenv("DISPLAY");
}

}  // namespace
