// The data path drawing: elements thin and thick, values in their boxes, labels, status line.
#include "datapath/drawing.h"

#include <gtest/gtest.h>

#include <set>

#include "datapath/replay.h"
#include "platform/model/cp437.h"
#include "tests/datapath/picture_check.h"

namespace {

using datapath::DataPathElement;
using datapath::ValueBox;
using picture_check::ShowsText;
using platform::GraphicsSurface;
using E = DataPathElement;


// Checks the data path picture pixel by pixel, where 0 is black, 8 grey and 15 white. The fixture
// draws the plain picture into g before a test, and the tests then add values, active elements or
// whole phases on top of it. Since drawing accumulates on a surface, tests that try several cases
// work on a copy or put the plain picture back between them. Texts are compared with the font's
// glyphs at their expected position.
class DrawingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetSurface(g);
    datapath::DrawDataPath(g);
  }
  GraphicsSurface g;
};

// The field keeps the low octal digits, three bits each, and drops the rest: 512 is 01000, so
// three digits give "000", and 0xF29C loses its top four bits and gives "1234".
TEST(OctalFieldTest, ExactlyTheDigitsAskedFor) {
  struct Case {
    uint16_t value;
    int digits;
    const char* text;
  } cases[] = {
      {4095, 4, "7777"}, {512, 3, "000"},  {7, 3, "007"},       {0, 4, "0000"},
      {01234, 4, "1234"}, {0777, 3, "777"}, {0xF29C, 4, "1234"}, {0xFFFF, 3, "777"},
  };
  for (const Case& c : cases) EXPECT_EQ(datapath::OctalField(c.value, c.digits), c.text) << c.value;
}

TEST_F(DrawingTest, ValuesStandInTheirBoxes) {
  struct Case {
    ValueBox box;
    uint16_t value;
    int x, y;
    const char* text;
    bool vertical;
    // Bounds are inclusive and leave out the outline: the AC box is outlined at x 120 and 160, so
    // its inside runs from 121 to 159.
    int left, top, right, bottom;  // the box's inside
  } cases[] = {
      {ValueBox::AC, 01234, 124, 148, "1234", false, 121, 141, 159, 159},
      {ValueBox::CP, 0123, 123, 68, "123", false, 121, 61, 149, 79},
      {ValueBox::CP, 01000, 123, 68, "000", false, 121, 61, 149, 79},
      {ValueBox::RA, 0456, 425, 7, "456", true, 411, 6, 429, 34},
      {ValueBox::MP, 0xF007, 504, 190, "0007", false, 503, 189, 537, 197},
  };
  for (const Case& c : cases) {
    GraphicsSurface before = g;
    datapath::ShowValue(g, c.box, c.value);
    std::string why;
    EXPECT_TRUE(ShowsText(g, c.x, c.y, c.text, c.vertical, &why)) << c.text << ": " << why;
    // Nothing outside the box changed, except the frame of the MP value box.
    for (int y = 0; y < platform::kGraphicsHeight; ++y) {
      for (int x = 0; x < platform::kGraphicsWidth; ++x) {
        const bool inside = x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
        // The MP frame lies one pixel outside the inside bounds and turns white with the first
        // value, so changes there are allowed for that box alone.
        const bool frame = c.box == ValueBox::MP && x >= 502 && x <= 538 && y >= 188 && y <= 198;
        if (!inside && !frame) {
          ASSERT_EQ(platform::PixelAt(g, x, y), platform::PixelAt(before, x, y)) << x << "," << y;
        }
      }
    }
    // RA is written upright; if the direction were left vertical, the next horizontal text would
    // come out turned.
    EXPECT_EQ(g.direction, platform::TextDirection::Horizontal);
    g = before;
  }
}

// The first digit covers x 361 to 368 and the other three start at 373, which leaves the divider
// at x 370 free. It must stay white over the full inner height of the box.
TEST_F(DrawingTest, RiIsSplitAfterItsFirstDigitAroundTheDivider) {
  datapath::ShowValue(g, ValueBox::RI, 01234);
  EXPECT_TRUE(ShowsText(g, 361, 248, "1"));
  EXPECT_TRUE(ShowsText(g, 373, 248, "234"));
  for (int y = 241; y <= 259; ++y) EXPECT_EQ(platform::PixelAt(g, 370, y), 15) << "divider at " << y;
}

// The frame is grey in the plain picture. Writing 0 also turns it white, so zero counts as a value
// and not as an empty box.
TEST_F(DrawingTest, MpValueBoxIsFramedOnlyWhenAValueIsWritten) {
  EXPECT_EQ(platform::PixelAt(g, 520, 188), 8);
  EXPECT_EQ(platform::PixelAt(g, 502, 193), 8);
  datapath::ShowValue(g, ValueBox::MP, 0);
  EXPECT_EQ(platform::PixelAt(g, 520, 188), 15);
  EXPECT_EQ(platform::PixelAt(g, 502, 193), 15);
  EXPECT_EQ(platform::PixelAt(g, 538, 198), 15);
}

// A pixel beside each element's lines: black while it is thin, white once it is thick.
struct Probe {
  DataPathElement element;
  int x, y;
};
// Each point lies just off the thin line: BUS D runs at y 320 and is probed at 321, BUS C at y 100
// and is probed at 101. A new element needs a point that is black in the plain picture.
constexpr Probe kThickProbes[] = {
    {E::BusA, 200, 21}, {E::BusC, 300, 101}, {E::BusD, 300, 321}, {E::incp, 21, 96}, {E::ecp, 181, 96},
    {E::scp, 146, 25},  {E::ccp, 91, 96},    {E::eac, 191, 104},  {E::sac, 1, 104},  {E::pac, 36, 104},
    {E::era, 421, 96},  {E::eri, 441, 104},  {E::sri, 396, 60},   {E::lec, 511, 104}, {E::esc, 531, 104},
    {E::sum, 51, 104},  {E::dec1, 81, 104},  {E::tra2, 66, 104},
};

TEST_F(DrawingTest, AnActiveElementIsDrawnThickOverItsThinDrawingAndStaysThick) {
  const GraphicsSurface plain = g;
  for (const Probe& p : kThickProbes) {
    g = plain;
    const std::string name(datapath::ElementName(p.element));
    EXPECT_EQ(platform::PixelAt(g, p.x, p.y), 0) << name;
    datapath::DrawElement(g, p.element, true);
    EXPECT_EQ(platform::PixelAt(g, p.x, p.y), 15) << name;
    // Nothing of the plain picture was erased, and more is white now.
    int added = 0;
    // White pixels of the plain picture must survive, and those that turned white are counted; the
    // minimum of 20 keeps a few stray pixels from passing as a thick line.
    for (int i = 0; i < platform::kGraphicsPixels; ++i) {
      if (plain.pixels[static_cast<size_t>(i)] == 15) {
        ASSERT_EQ(g.pixels[static_cast<size_t>(i)], 15) << name << " at " << i;
      }
      added += plain.pixels[static_cast<size_t>(i)] != 15 && g.pixels[static_cast<size_t>(i)] == 15;
    }
    EXPECT_GT(added, 20) << name;
    // A control signal's climb from its slot to BUS C is part of it.
    const int slot = static_cast<int>(p.element) - static_cast<int>(E::incp);
    if (slot >= 0) {
      EXPECT_EQ(platform::PixelAt(g, 225 + 10 * slot + 1, 136), 15) << name;
    }
    // Drawn thin again, the thick lines stay. Only a buffer's fill takes back the inner edge of
    // its own thick outline, as a fill inside any outline does.
    const GraphicsSurface thick = g;
    datapath::DrawElement(g, p.element, false);
    EXPECT_EQ(platform::PixelAt(g, p.x, p.y), 15) << name;
    const bool buffer = p.element == E::scp || p.element == E::sac || p.element == E::sri;
    int refilled = 0;
    for (int i = 0; i < platform::kGraphicsPixels; ++i) {
      const uint8_t was = thick.pixels[static_cast<size_t>(i)];
      const uint8_t is = g.pixels[static_cast<size_t>(i)];
      if (was == is) continue;
      // The one change tolerated is white to grey, and just for the three buffers; any other
      // difference means that thin drawing erased something.
      ASSERT_TRUE(buffer && was == 15 && is == 8) << name << ": drawing it thin again erased pixel " << i;
      ++refilled;
    }
    EXPECT_LT(refilled, 100) << name;
  }
}

// The points lie one pixel off the outline, some outside and some inside: AC's top edge is y 140,
// probed at 139 and 141. For eri the divider at x 370 must thicken as well, hence 369 and 371.
TEST_F(DrawingTest, LoadingARegisterRedrawsItsBoxThick) {
  struct Case {
    DataPathElement element;
    std::vector<std::pair<int, int>> outside;  // pixels just beside the box's outline
  } cases[] = {
      {E::eac, {{130, 139}, {130, 141}, {119, 150}, {161, 150}}},
      {E::incp, {{135, 59}, {135, 61}, {151, 70}}},
      {E::ecp, {{135, 59}, {135, 81}}},
      {E::ccp, {{135, 81}, {119, 70}}},
      {E::era, {{415, 4}, {415, 36}, {409, 28}}},
      {E::eri, {{390, 239}, {390, 261}, {369, 250}, {371, 250}}},
  };
  for (const Case& c : cases) {
    GraphicsSurface s = g;
    const std::string name(datapath::ElementName(c.element));
    // Checked before drawing too, so that white afterwards can come from nothing but the active
    // element.
    for (auto [x, y] : c.outside) EXPECT_NE(platform::PixelAt(s, x, y), 15) << name << " " << x << "," << y;
    datapath::DrawElement(s, c.element, true);
    for (auto [x, y] : c.outside) EXPECT_EQ(platform::PixelAt(s, x, y), 15) << name << " " << x << "," << y;
  }
}

// The active register is filled again in grey, which wipes out its digits. Whoever draws a phase
// must therefore draw the elements first and write the values after them.
TEST_F(DrawingTest, ARegisterRedrawnActiveCoversTheValueWrittenBeforeIt) {
  datapath::ShowValue(g, ValueBox::AC, 07777);
  datapath::DrawElement(g, E::eac, true);
  // The range starts at 122 and 142 because the thick outline takes up the first inner pixel, 121
  // and 141.
  for (int y = 142; y <= 158; ++y)
    for (int x = 122; x <= 158; ++x) ASSERT_EQ(platform::PixelAt(g, x, y), 8) << x << "," << y;
}

// Beside the address lines and the fixed paths: white in every picture.
constexpr std::pair<int, int> kAlwaysThick[] = {
    {469, 60}, {471, 60}, {559, 60}, {561, 60}, {500, 19}, {500, 21},  // address lines
    {149, 185}, {151, 185}, {160, 179}, {160, 181},                    // UAL to Z
    {207, 179}, {207, 181},                                            // Z to SECUENCIADOR
    {294, 230}, {296, 230}, {330, 249}, {330, 251},                    // RI to SECUENCIADOR
};

TEST_F(DrawingTest, AddressLinesAndFixedPathsAreThickInEveryPhase) {
  // The plain picture is the first entry, so the paths are also checked before any phase is drawn.
  std::vector<GraphicsSurface> pictures{g};
  for (uint8_t op = 0; op < 8; ++op) {
    for (bool z : {false, true}) {
      // Z is set apart from AC, which stays 0, so that each operation is replayed with the flag
      // both ways.
      const machine::MachineState m =
          picture_check::Executed({.cp = 010, .cell = machine::MakeInstruction(op, 0200), .ac = 0, .z = z});
      for (const datapath::ReplayPhase& phase : datapath::ReplayPhases(m, op)) {
        // Every phase gets a fresh surface; on a shared one, thick lines of an earlier phase would
        // remain and hide a missing path.
        GraphicsSurface s;
        datapath::DrawDataPath(s);
        datapath::DrawPhase(s, phase, op);
        pictures.push_back(s);
      }
    }
  }
  // Guards against a replay that yields too little: sixteen runs of one phase each would make just
  // 17 pictures with the plain one.
  EXPECT_GT(pictures.size(), 30u);
  for (size_t i = 0; i < pictures.size(); ++i) {
    for (auto [x, y] : kAlwaysThick) EXPECT_EQ(platform::PixelAt(pictures[i], x, y), 15) << "picture " << i << " " << x << "," << y;
    // The set must match exactly, so a stray colour fails and so does a picture that lacks one of
    // the three.
    std::set<uint8_t> colours(pictures[i].pixels.begin(), pictures[i].pixels.end());
    EXPECT_EQ(colours, (std::set<uint8_t>{0, 8, 15})) << "picture " << i;
  }
}

TEST_F(DrawingTest, SlotLabelsReadUpwardInsideTheirSlots) {
  const char* names[] = {"incp", "ecp", "scp", "ccp", "eac", "sac", "pac", "era",
                         "eri",  "sri", "lec", "esc", "sum", "dec1", "tra2"};
  for (int k = 0; k < 15; ++k) {
    const std::string name = names[k];
    // For upright text x is the right edge of the glyphs, which reach 7 pixels to the left: slot 0
    // has ink space from 222 to 229, between its outlines at 220 and 230.
    const int x = 229 + 10 * k;
    // Both starts centre the name in the slot, which spans y 140 to 180: four letters cover 144 to
    // 175, three cover 149 to 172.
    const int y = name.size() == 4 ? 144 : 149;
    std::string why;
    EXPECT_TRUE(ShowsText(g, x, y, name, true, &why)) << name << ": " << why;
    // The slot's outline is intact around it.
    EXPECT_EQ(platform::PixelAt(g, 220 + 10 * k, 160), 15) << name;
    EXPECT_EQ(platform::PixelAt(g, 230 + 10 * k, 160), 15) << name;
    EXPECT_GT(x - 7, 220 + 10 * k);
    EXPECT_GT(y, 140);
    EXPECT_LT(y + 8 * static_cast<int>(name.size()), 180);
  }
}

// A control signal's name can stand twice in the picture, in its slot and beside the place where
// it acts; incp, sac, era, lec and esc are looked up here at the second place.
TEST_F(DrawingTest, LabelsStandWhereTheDrawingPutsThem) {
  struct Case {
    int x, y;
    const char* text;
    bool vertical;
  } cases[] = {
      {145, 130, "AC", false},  {127, 85, "CP", false},    {370, 230, "RI", false},   {435, 25, "RA", false},
      {128, 208, "UAL", false}, {186, 178, "Z", false},    {247, 188, "SECUENCIADOR", false},
      {512, 152, "MP", false},  {596, 152, "CE/S", false}, {270, 10, "BUS A", false}, {270, 90, "BUS C", false},
      {270, 310, "BUS D", false}, {80, 55, "incp", false},
      {10, 240, "sac", true},   {415, 40, "era", true},    {595, 110, "lec", true},   {615, 110, "esc", true},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_TRUE(ShowsText(g, c.x, c.y, c.text, c.vertical, &why)) << c.text << ": " << why;
  }
}

TEST_F(DrawingTest, ArrowheadsAndCrowdedLabelsHaveTheirInk) {
  // Lines run into the arrowheads, and two labels touch an arrowhead, so only ink is checked.
  struct Case {
    int x, y;
    // The codes 0x18 to 0x1b are the CP437 arrows up, down, right and left.
    std::string_view text;
  } cases[] = {{292, 202, "\x18"}, {470, 166, "\x1a"}, {152, 66, "\x1b"}, {517, 312, "\x19"},
               {122, 52, "\x19"},  {85, 182, "dec1"},  {405, 200, "sri"}};
  for (const Case& c : cases) {
    for (size_t i = 0; i < c.text.size(); ++i) {
      const auto& rows = platform::Glyph(static_cast<uint8_t>(c.text[i]));
      // Bit 7 of a glyph row is its leftmost pixel. Unset bits are skipped, so lines passing
      // behind the character do no harm.
      for (int r = 0; r < 8; ++r)
        for (int col = 0; col < 8; ++col)
          if ((rows[static_cast<size_t>(r)] >> (7 - col)) & 1) {
            EXPECT_EQ(platform::PixelAt(g, c.x + 8 * static_cast<int>(i) + col, c.y + r), 15) << c.text;
          }
    }
  }
}

// The three texts share the line at y 335 and must not overlap. At 8 pixels a character, the state
// shown here ends before x 205, INSTRUCCION with HALT before 394, and the prompt before 638, just
// inside the 640 pixel width.
TEST(StatusLineTest, EstadoInstruccionAndPrompt) {
  for (uint8_t op = 0; op < 8; ++op) {
    GraphicsSurface g;
    datapath::ShowEstado(g, datapath::kBeforeExecution);
    datapath::ShowInstruccion(g, op);
    datapath::ShowNextCyclePrompt(g);
    const std::string mnemonic(machine::kOperations[op].mnemonic);
    // The expected text is converted because ó takes two bytes in UTF-8 but is a single CP437
    // character on the surface.
    EXPECT_TRUE(ShowsText(g, 5, 335, platform::Cp437("ESTADO : Antes ejecución."))) << mnemonic;
    EXPECT_TRUE(ShowsText(g, 250, 335, "INSTRUCCION : " + mnemonic)) << mnemonic;
    EXPECT_TRUE(ShowsText(g, 470, 335, "<RC>- Ciclo siguiente"));
  }
  EXPECT_EQ(machine::kOperations[7].mnemonic, "HALT");
}

}  // namespace
