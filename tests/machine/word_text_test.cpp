// Octal, decimal and instruction texts of words.
#include <gtest/gtest.h>

#include "machine/word_text.h"

namespace {

// Pins the exact text given for 16-bit words in octal, in decimal and as instructions. Values on
// both sides of 4095 matter most: above it octal needs a fifth digit and an instruction text turns
// into question marks.
TEST(OctalText, FourDigitsUpTo4095AllDigitsAbove) {
  EXPECT_EQ(machine::OctalText(0), "0000");
  EXPECT_EQ(machine::OctalText(8), "0010");
  EXPECT_EQ(machine::OctalText(511), "0777");
  EXPECT_EQ(machine::OctalText(4095), "7777");
  EXPECT_EQ(machine::OctalText(4096), "10000");
  EXPECT_EQ(machine::OctalText(65535), "177777");
}

TEST(DecimalText, PadsToThreeOnlyWhenAsked) {
  EXPECT_EQ(machine::DecimalText(5, true), "  5");
  EXPECT_EQ(machine::DecimalText(42, true), " 42");
  EXPECT_EQ(machine::DecimalText(511, true), "511");
  EXPECT_EQ(machine::DecimalText(1000, true), "1000");
  EXPECT_EQ(machine::DecimalText(0, false), "0");
}

// The low nine bits are the address and the bits above them choose the mnemonic: 612 is 1 * 512 +
// 100, hence LD /100.
TEST(InstructionText, EightCharactersForEveryKindOfCell) {
  const std::pair<uint16_t, const char*> cases[] = {
      {0, "ST /0   "},   {612, "LD /100 "}, {1535, "ADD /511"},
      {2560, "CLR     "}, {4095, "HALT    "}, {4096, "????    "},
      {2567, "CLR     "},  // an address field that CLR does not show
      {65535, "????    "},
  };
  for (auto [cell, text] : cases) EXPECT_EQ(machine::InstructionText(cell), text) << cell;
}

}  // namespace
