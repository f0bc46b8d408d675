// Code page 437 conversions.
#include <gtest/gtest.h>

#include "platform/model/cp437.h"

namespace {

// Checks the conversion in both directions: UTF-8 text to one byte per character, and bytes back
// to Unicode glyphs.
TEST(Cp437, SpanishTextsBecomeTheirBytes) {
  EXPECT_EQ(platform::Cp437("Posición"), std::string("Posici\xA2n"));
  EXPECT_EQ(platform::Cp437("¿ Desea ... línea nº ñÑü¡ª"),
            std::string("\xA8 Desea ... l\xA1nea n\xA7 \xA4\xA5\x81\xAD\xA6"));
  EXPECT_EQ(platform::Cp437("┌─┐│└┘═║╔"), std::string("\xDA\xC4\xBF\xB3\xC0\xD9\xCD\xBA\xC9"));
}

// The euro sign leaves no placeholder, so the result can be shorter than the text.
TEST(Cp437, CharactersWithoutAByteAreDropped) { EXPECT_EQ(platform::Cp437("a€b"), "ab"); }

TEST(Cp437, EveryByteHasAPrintableGlyph) {
  for (int b = 0; b < 256; ++b) {
    const char32_t c = platform::Cp437ToUnicode(static_cast<uint8_t>(b));
    // Control bytes have pictures too, such as ← for 27, so nothing falls below the space.
    EXPECT_GE(c, 0x20u) << b;
    EXPECT_FALSE(c >= 0x7F && c < 0xA0) << b;  // no C1 controls either
  }
  EXPECT_EQ(platform::Cp437ToUnicode(27), U'←');
  EXPECT_EQ(platform::Cp437ToUnicode(127), U'⌂');
}

TEST(Cp437, RoundTripForPrintableBytes) {
  for (int b = 32; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(platform::Cp437(platform::Utf8FromCp437(one)), one) << b;
  }
}

}  // namespace
