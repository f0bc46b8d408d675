// The data path drawing: every figure, path, label and arrowhead of the picture, as tables.
#include "datapath/drawing.h"

#include <span>
#include <vector>

#include "machine/instruction_set.h"
#include "platform/model/cp437.h"

namespace datapath {
namespace {

using platform::GraphicsPoint;
using platform::GraphicsSurface;
using platform::LineStyle;
using platform::TextDirection;

// Draws the data path picture from constant tables of points, lines, arrowheads and labels.
// OpenDataPathGraphics comes first, since it sets the colour and fill that the later drawing
// relies on. DrawDataPath then clears the surface, draws the fixed figures and adds the elements
// in their inactive, thin form; DrawElement with active set draws one again in thick lines, and
// the Show functions write values on top. Line style and text direction are state of the surface:
// code here sets the style before drawing lines and returns to horizontal text after vertical
// text.
constexpr uint8_t kWhite = 15;
constexpr uint8_t kDarkGrey = 8;

// The arrowheads are glyphs of the font.
constexpr char kUp = 24;
constexpr char kDown = 25;
constexpr char kRight = 26;
constexpr char kLeft = 27;

struct Segment {
  int x1, y1, x2, y2;
};
struct Arrow {
  int x, y;
  char glyph;
};
struct Label {
  int x, y;
  std::string_view text;
};

// Takes a span so that tables of different lengths fit; an empty one draws nothing, which is what
// the {} entries of kElements rely on.
void Lines(GraphicsSurface& g, std::span<const Segment> segments) {
  for (const Segment& s : segments) platform::Line(g, s.x1, s.y1, s.x2, s.y2);
}
void Arrows(GraphicsSurface& g, std::span<const Arrow> arrows) {
  // The glyph goes out as one raw byte, without the code page conversion, because it is already a
  // position in the font.
  for (const Arrow& a : arrows) platform::OutTextXY(g, a.x, a.y, std::string_view(&a.glyph, 1));
}
void Labels(GraphicsSurface& g, std::span<const Label> labels) {
  for (const Label& l : labels) platform::OutTextXY(g, l.x, l.y, l.text);
}
void Style(GraphicsSurface& g, LineStyle style, bool thick) {
  platform::SetLineStyle(g, style, thick ? platform::kThickLine : platform::kThinLine);
}
// A closed figure outlined, then filled (the fill draws the outline again).
void Figure(GraphicsSurface& g, std::span<const GraphicsPoint> points) {
  platform::PolygonOutline(g, points);
  platform::FillPolygon(g, points);
}

// ---- the figures ----

constexpr GraphicsPoint kAcFigure[] = {{120, 140}, {160, 140}, {160, 160}, {120, 160}};
constexpr GraphicsPoint kCpFigure[] = {{120, 60}, {150, 60}, {150, 80}, {120, 80}};
constexpr GraphicsPoint kRiFigure[] = {{360, 240}, {400, 240}, {400, 260}, {360, 260}};
// Lies inside the RI figure, so it has to be drawn after it: the fill would cover it.
constexpr Segment kRiDivider[] = {{370, 240, 370, 260}};
constexpr GraphicsPoint kRaFigure[] = {{410, 5}, {430, 5}, {430, 35}, {410, 35}};
// A trapezoid, narrow output side on top, a notch between the two input legs at the bottom.
constexpr GraphicsPoint kUalFigure[] = {{120, 190}, {160, 190}, {200, 240}, {160, 240},
                                        {140, 220}, {120, 240}, {80, 240}};
constexpr GraphicsPoint kZFigure[] = {{180, 170}, {200, 170}, {200, 190}, {180, 190}};
constexpr GraphicsPoint kSecuenciadorFigure[] = {{220, 140}, {370, 140}, {370, 200}, {220, 200}};
// Memory and input/output, pointed on the left where the address lines enter.
constexpr GraphicsPoint kMpFigure[] = {{500, 140}, {540, 140}, {540, 200}, {500, 200}, {480, 180}, {480, 160}};
constexpr Segment kMpDivider[] = {{500, 140, 500, 200}};
constexpr GraphicsPoint kCesFigure[] = {{590, 140}, {630, 140}, {630, 200}, {590, 200}, {570, 180}, {570, 160}};
constexpr Segment kCesDivider[] = {{590, 140, 590, 200}};

// The names sri and eri stand in this table too, so they are drawn together with the UAL and are
// absent from kSignalLabels.
constexpr Label kUalLabels[] = {{128, 208, "UAL"}, {96, 230, "1"}, {176, 230, "2"},
                                {405, 200, "sri"}, {410, 240, "eri"}};

// The SECUENCIADOR's slots, one per control signal, in slot order.
constexpr int kSlotCount = 15;
// The position here is the slot number stored in kElements. Moving a name means changing that
// number as well, or the signal's line would leave from another slot.
constexpr std::string_view kSlotNames[kSlotCount] = {"incp", "ecp", "scp", "ccp", "eac", "sac", "pac", "era",
                                                     "eri", "sri", "lec", "esc", "sum", "dec1", "tra2"};
// Slots are 10 wide and start at the figure's left side: slot 14 runs from 360 to 370, which is
// exactly the right side of the SECUENCIADOR.
constexpr int SlotLeft(int k) { return 220 + 10 * k; }
constexpr int SlotCentre(int k) { return 225 + 10 * k; }

constexpr Arrow kFixedArrows[] = {{170, 176, kRight}, {210, 176, kRight}, {292, 202, kUp}};
// DrawStaticLayer takes these by position, two segments, one and two, each group with the arrow of
// the same rank in kFixedArrows. A segment inserted here shifts the groups there.
constexpr Segment kFixedPaths[] = {
    {150, 190, 150, 180}, {150, 180, 175, 180},  // UAL to Z
    {200, 180, 215, 180},                        // Z to SECUENCIADOR
    {295, 205, 295, 250}, {295, 250, 360, 250},  // RI to SECUENCIADOR
};

constexpr Label kBusLabels[] = {{270, 10, "BUS A"}, {270, 90, "BUS C"}, {270, 310, "BUS D"}};
constexpr Label kSignalLabels[] = {{80, 55, "incp"}, {95, 80, "ccp"}, {160, 30, "scp"}, {160, 60, "ecp"},
                                   {55, 216, "sum"}, {85, 182, "dec1"}, {40, 232, "pac"}, {165, 140, "eac"},
                                   {70, 199, "tra2"}};
// Kept apart from the other names because they need the vertical text direction.
constexpr Label kVerticalSignalLabels[] = {{10, 240, "sac"}, {415, 40, "era"}, {505, 110, "lec"},
                                           {595, 110, "lec"}, {525, 110, "esc"}, {615, 110, "esc"}};

// Always thick: RA's output to memory and to input/output.
constexpr Arrow kAddressArrows[] = {{470, 166, kRight}, {560, 166, kRight}};
// One line leaves RA's right side at x 430 and runs along y 20; branches at 470 and 560 go down to
// the pointed sides of MP and CE/S.
constexpr Segment kAddressLines[] = {{470, 20, 470, 170}, {560, 20, 560, 170}, {430, 20, 635, 20}};

// ---- the elements ----

enum class Register : uint8_t { None, AC, CP, RA, RI };

// The fields stand in the order in which DrawElement draws them, and the table fills them by
// position, so a field moved here must move in each row of kElements. The spans point at the
// constant tables and own nothing.
struct ElementDrawing {
  DataPathElement element;
  int slot;                                   // -1 for the buses
  std::span<const GraphicsPoint> buffer;      // drawn first, solid, outlined and filled
  std::span<const Segment> solidFirst;
  std::span<const Segment> route;             // dotted, from BUS C to the target
  std::span<const Arrow> routeArrows;
  std::span<const Arrow> solidArrows;
  std::span<const Segment> solid;
  std::span<const Segment> solidLast;
  // The register whose outline turns thick with the signal; None leaves the registers as they are.
  Register redrawn;                           // when active
};

// The UAL's output into AC, shared by the signals that make AC's next value.
constexpr Arrow kUalOutArrow[] = {{137, 162, kUp}};
// Runs from the top of the UAL at y 190 to just below AC, whose lower side is at y 160; the
// arrowhead fills the gap.
constexpr Segment kUalOut[] = {{140, 190, 140, 165}};
// From AC's top over to the buffer onto BUS D (and on to the UAL's input 1).
constexpr Segment kAcToBuffer[] = {{140, 140, 140, 120}, {140, 120, 25, 120}, {25, 120, 25, 260}};
constexpr Arrow kUalInputArrows[] = {{137, 162, kUp}, {97, 242, kUp}};
// The whole loop: the UAL's output into AC, AC's path round the left side, and on into input 1. It
// repeats the segments of kUalOut and kAcToBuffer, so a change to either belongs here too.
constexpr Segment kAcToUalInput[] = {{140, 190, 140, 165}, {140, 140, 140, 120}, {140, 120, 25, 120},
                                     {25, 120, 25, 260},   {25, 260, 100, 260},  {100, 260, 100, 245}};

// The signal routes start on this line, at y 100, so moving it means moving the start of each
// route.
constexpr Segment kBusCRoute[] = {{0, 100, 640, 100}};

constexpr Arrow kBusAArrows[] = {{122, 52, kDown}};
// Reaches from the left edge to RA's left side at x 410, with a branch down to the top of CP.
constexpr Segment kBusALines[] = {{125, 20, 125, 55}, {5, 20, 410, 20}};

constexpr Arrow kBusDArrows[] = {{177, 242, kUp}, {377, 262, kUp}, {517, 202, kUp},
                                 {607, 202, kUp}, {517, 312, kDown}, {607, 312, kDown}};
// The branches rise to input 2 of the UAL, RI, MP and CE/S. The last two have arrowheads at both
// ends, since data passes both ways there.
constexpr Segment kBusDLines[] = {{180, 320, 180, 245}, {380, 320, 380, 265}, {520, 320, 520, 205},
                                  {610, 320, 610, 205}, {5, 320, 635, 320}};

constexpr Segment kIncpRoute[] = {{20, 100, 20, 65}, {20, 65, 115, 65}};
constexpr Arrow kIncpArrow[] = {{110, 61, kRight}};
constexpr Segment kEcpRoute[] = {{180, 100, 180, 70}, {180, 70, 155, 70}};
constexpr Arrow kEcpArrow[] = {{152, 66, kLeft}};
// A triangle between CP and BUS A with its tip up, towards the bus; kScpSolid joins its two ends
// to them.
constexpr GraphicsPoint kScpBuffer[] = {{130, 50}, {145, 30}, {160, 50}};
constexpr Segment kScpSolid[] = {{145, 30, 145, 20}, {145, 50, 145, 60}};
constexpr Segment kScpRoute[] = {{200, 100, 200, 40}, {200, 40, 160, 40}};
constexpr Arrow kScpArrow[] = {{155, 36, kLeft}};
constexpr Segment kCcpRoute[] = {{90, 100, 90, 75}, {90, 75, 115, 75}};
constexpr Arrow kCcpArrow[] = {{110, 71, kRight}};
constexpr Segment kEacRoute[] = {{190, 100, 190, 150}, {190, 150, 165, 150}};
constexpr Arrow kEacArrow[] = {{162, 146, kLeft}};
// The tip points down to BUS D at y 320. The solid line above it starts at (25, 260), where
// kAcToBuffer ends.
constexpr GraphicsPoint kSacBuffer[] = {{10, 280}, {40, 280}, {25, 300}};
constexpr Segment kSacSolid[] = {{25, 260, 25, 280}, {25, 300, 25, 320}};
constexpr Segment kSacRoute[] = {{0, 100, 0, 290}, {0, 290, 10, 290}};
constexpr Arrow kSacArrow[] = {{5, 286, kRight}};
constexpr Segment kPacRoute[] = {{35, 100, 35, 240}, {35, 240, 75, 240}};
constexpr Arrow kPacArrow[] = {{75, 236, kRight}};
constexpr Segment kEraRoute[] = {{420, 100, 420, 40}};
constexpr Arrow kEraArrow[] = {{416, 37, kUp}};
constexpr Segment kEriRoute[] = {{440, 100, 440, 250}, {440, 250, 405, 250}};
constexpr Arrow kEriArrow[] = {{402, 246, kLeft}};
// Sits between the top of RI at y 240 and BUS A at y 20, tip up, in the direction of the data.
constexpr GraphicsPoint kSriBuffer[] = {{380, 220}, {410, 220}, {395, 200}};
constexpr Segment kSriSolid[] = {{395, 20, 395, 200}, {395, 220, 395, 240}};
constexpr Segment kSriRoute[] = {{430, 100, 430, 210}, {430, 210, 410, 210}};
constexpr Arrow kSriArrow[] = {{405, 206, kLeft}};
// One signal, two ends: the first branch goes to MP and the second to CE/S, as with esc.
constexpr Segment kLecRoute[] = {{510, 100, 510, 140}, {600, 100, 600, 140}};
constexpr Arrow kLecArrows[] = {{506, 132, kDown}, {596, 132, kDown}};
constexpr Segment kEscRoute[] = {{530, 100, 530, 140}, {620, 100, 620, 140}};
constexpr Arrow kEscArrows[] = {{526, 132, kDown}, {616, 132, kDown}};
constexpr Segment kSumRoute[] = {{50, 100, 50, 224}, {50, 224, 90, 224}};
constexpr Arrow kSumArrow[] = {{85, 220, kRight}};
constexpr Segment kDec1Route[] = {{80, 100, 80, 190}, {80, 190, 115, 190}};
constexpr Arrow kDec1Arrow[] = {{110, 186, kRight}};
constexpr Segment kTra2Route[] = {{65, 100, 65, 207}, {65, 207, 100, 207}};
constexpr Arrow kTra2Arrow[] = {{95, 203, kRight}};

using E = DataPathElement;
// The buses use slot -1 and have no signal line. Among the signals that show the UAL's output into
// AC, only eac also redraws AC; pac, sum, dec1 and tra2 leave its outline alone.
constexpr ElementDrawing kElements[kElementCount] = {
    {E::BusA, -1, {}, {}, {}, {}, kBusAArrows, kBusALines, {}, Register::None},
    {E::BusC, -1, {}, {}, kBusCRoute, {}, {}, {}, {}, Register::None},
    {E::BusD, -1, {}, {}, {}, {}, kBusDArrows, kBusDLines, {}, Register::None},
    {E::incp, 0, {}, {}, kIncpRoute, kIncpArrow, {}, {}, {}, Register::CP},
    {E::ecp, 1, {}, {}, kEcpRoute, kEcpArrow, {}, {}, {}, Register::CP},
    {E::scp, 2, kScpBuffer, kScpSolid, kScpRoute, kScpArrow, {}, {}, {}, Register::None},
    {E::ccp, 3, {}, {}, kCcpRoute, kCcpArrow, {}, {}, {}, Register::CP},
    {E::eac, 4, {}, {}, kEacRoute, kEacArrow, kUalOutArrow, kUalOut, {}, Register::AC},
    {E::sac, 5, kSacBuffer, kSacSolid, kSacRoute, kSacArrow, {}, {}, kAcToBuffer, Register::None},
    {E::pac, 6, {}, {}, kPacRoute, kPacArrow, kUalOutArrow, kUalOut, {}, Register::None},
    {E::era, 7, {}, {}, kEraRoute, kEraArrow, {}, {}, {}, Register::RA},
    {E::eri, 8, {}, {}, kEriRoute, kEriArrow, {}, {}, {}, Register::RI},
    {E::sri, 9, kSriBuffer, kSriSolid, kSriRoute, kSriArrow, {}, {}, {}, Register::None},
    {E::lec, 10, {}, {}, kLecRoute, kLecArrows, {}, {}, {}, Register::None},
    {E::esc, 11, {}, {}, kEscRoute, kEscArrows, {}, {}, {}, Register::None},
    {E::sum, 12, {}, {}, kSumRoute, kSumArrow, kUalInputArrows, kAcToUalInput, {}, Register::None},
    {E::dec1, 13, {}, {}, kDec1Route, kDec1Arrow, kUalInputArrows, kAcToUalInput, {}, Register::None},
    {E::tra2, 14, {}, {}, kTra2Route, kTra2Arrow, kUalOutArrow, kUalOut, {}, Register::None},
};

// Runs at compile time. DrawingOf indexes the table by the enum value, so a row out of place would
// draw another element; a row left out at the end fails as well, because its element is zero. The
// slot numbers are not checked.
consteval bool ElementsInOrder() {
  for (int i = 0; i < kElementCount; ++i) {
    if (static_cast<int>(kElements[i].element) != i) return false;
  }
  return true;
}
static_assert(ElementsInOrder(), "the element table follows the order of DataPathElement");

const ElementDrawing& DrawingOf(DataPathElement e) { return kElements[static_cast<size_t>(e)]; }

// Filling the figure covers whatever was written inside it, so a register's value has to be shown
// after its element is drawn.
void RedrawRegister(GraphicsSurface& g, Register r) {
  Style(g, LineStyle::Solid, true);
  switch (r) {
    case Register::None: return;
    case Register::AC: Figure(g, kAcFigure); break;
    case Register::CP: Figure(g, kCpFigure); break;
    case Register::RA: Figure(g, kRaFigure); break;
    case Register::RI:
      Figure(g, kRiFigure);
      // Drawn again because the fill has just covered it.
      Lines(g, kRiDivider);
      break;
  }
}

void DrawAddressLines(GraphicsSurface& g) {
  Style(g, LineStyle::Solid, true);
  Arrows(g, kAddressArrows);
  Lines(g, kAddressLines);
}

// Leaves the drawing position at the end of the text, which lets ShowEstado and ShowInstruccion
// carry on right after their labels.
void WriteAt(GraphicsSurface& g, int x, int y, std::string_view utf8) {
  platform::MoveTo(g, x, y);
  platform::OutText(g, platform::Cp437(utf8));
}

}  // namespace

std::string_view ElementName(DataPathElement e) {
  switch (e) {
    case E::BusA: return "BUS A";
    case E::BusC: return "BUS C";
    case E::BusD: return "BUS D";
    // An element without a slot needs a case of its own above: here its -1 would index outside
    // kSlotNames.
    default: return kSlotNames[DrawingOf(e).slot];
  }
}

void OpenDataPathGraphics() {
  platform::OpenGraphics();
  GraphicsSurface& g = platform::Graphics();
  platform::SetTextDirection(g, TextDirection::Horizontal);
  // Fill and colour are set once here, and the drawing functions below do not set them again.
  platform::SetFill(g, kDarkGrey);
  platform::SetColour(g, kWhite);
}

void CloseDataPathGraphics() { platform::CloseGraphics(); }

void DrawStaticLayer(GraphicsSurface& g) {
  Style(g, LineStyle::Solid, false);
  Figure(g, kAcFigure);
  platform::OutTextXY(g, 145, 130, "AC");
  Figure(g, kCpFigure);
  platform::OutTextXY(g, 127, 85, "CP");
  Figure(g, kRiFigure);
  Lines(g, kRiDivider);
  platform::OutTextXY(g, 370, 230, "RI");
  Figure(g, kRaFigure);
  platform::OutTextXY(g, 435, 25, "RA");
  Figure(g, kUalFigure);
  Labels(g, kUalLabels);
  Figure(g, kZFigure);
  platform::OutTextXY(g, 186, 178, "Z");
  Figure(g, kSecuenciadorFigure);
  platform::OutTextXY(g, 247, 188, "SECUENCIADOR");

  // The slots are 10 wide and 40 high, so their names are written vertically.
  platform::SetTextDirection(g, TextDirection::Vertical);
  for (int k = 0; k < kSlotCount; ++k) {
    platform::RectangleOutline(g, SlotLeft(k), 140, SlotLeft(k) + 10, 180);
    const std::string_view name = kSlotNames[k];
    // The shorter names start 5 lower than the four-letter ones, which keeps them near the middle
    // of the slot. For dec1, slot 13, the text goes to x 229 + 130 = 359, y 144.
    platform::OutTextXY(g, 229 + 10 * k, name.size() == 4 ? 144 : 149, name);
  }
  platform::SetTextDirection(g, TextDirection::Horizontal);

  Figure(g, kMpFigure);
  Lines(g, kMpDivider);
  platform::OutTextXY(g, 512, 152, "MP");
  Figure(g, kCesFigure);
  Lines(g, kCesDivider);
  platform::OutTextXY(g, 596, 152, "CE/S");

  // These connections are thick from the start, as they belong to no signal and have no inactive
  // form.
  Style(g, LineStyle::Solid, true);
  Arrows(g, std::span(kFixedArrows).subspan(0, 1));
  Lines(g, std::span(kFixedPaths).subspan(0, 2));
  Arrows(g, std::span(kFixedArrows).subspan(1, 1));
  Lines(g, std::span(kFixedPaths).subspan(2, 1));
  Arrows(g, std::span(kFixedArrows).subspan(2, 1));
  Lines(g, std::span(kFixedPaths).subspan(3, 2));

  Labels(g, kBusLabels);
  Labels(g, kSignalLabels);
  platform::SetTextDirection(g, TextDirection::Vertical);
  Labels(g, kVerticalSignalLabels);
  platform::SetTextDirection(g, TextDirection::Horizontal);
}

void DrawElement(GraphicsSurface& g, DataPathElement e, bool active) {
  const ElementDrawing& d = DrawingOf(e);
  // Skipped for elements without a buffer, which go straight to the dotted part.
  if (!d.buffer.empty() || !d.solidFirst.empty()) {
    Style(g, LineStyle::Solid, active);
    if (!d.buffer.empty()) Figure(g, d.buffer);
    Lines(g, d.solidFirst);
  }
  Style(g, LineStyle::Dotted, active);
  // A signal starts at the top of its slot, y 140, and its dotted line ends in an arrowhead just
  // under BUS C at y 100. For ecp, slot 1, the centre is x 235 and the glyph starts at 231.
  if (d.slot >= 0) {
    const int c = SlotCentre(d.slot);
    platform::Line(g, c, 140, c, 110);
    Arrows(g, std::array{Arrow{c - 4, 102, kUp}});
  }
  Lines(g, d.route);
  Arrows(g, d.routeArrows);
  // Switches from the dotted control route to the solid data lines, keeping the thickness.
  Style(g, LineStyle::Solid, active);
  Arrows(g, d.solidArrows);
  Lines(g, d.solid);
  Lines(g, d.solidLast);
  // Comes last, so the thick outline lies over the ends of the lines that reach the register.
  if (active) RedrawRegister(g, d.redrawn);
}

void DrawDataPath(GraphicsSurface& g) {
  platform::ClearSurface(g);
  DrawStaticLayer(g);
  DrawElement(g, E::BusD, false);
  DrawElement(g, E::BusA, false);
  DrawAddressLines(g);
  // BUS D and BUS A are drawn above, and this list names the other sixteen elements. A new element
  // has to be added here as well, or it is missing from the plain picture.
  for (E e : {E::BusC, E::sac, E::scp, E::sri, E::incp, E::ecp, E::ccp, E::eac, E::pac, E::era, E::eri, E::lec,
              E::esc, E::sum, E::dec1, E::tra2}) {
    DrawElement(g, e, false);
  }
}

// Takes three bits at a time, filling from the right, so leading zeros remain and digits that do
// not fit on the left are dropped: 8 in three digits gives "010", and 512 gives "000".
std::string OctalField(uint16_t value, int digits) {
  std::string s(static_cast<size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i) {
    s[static_cast<size_t>(i)] = static_cast<char>('0' + (value & 7));
    value = static_cast<uint16_t>(value >> 3);
  }
  return s;
}

void ShowValue(GraphicsSurface& g, ValueBox box, uint16_t value) {
  switch (box) {
    case ValueBox::AC: platform::OutTextXY(g, 124, 148, OctalField(value, 4)); break;
    case ValueBox::CP: platform::OutTextXY(g, 123, 68, OctalField(value, 3)); break;
    case ValueBox::RA:
      // RA is 20 wide and 30 high, so its digits run along the height; the direction goes back to
      // horizontal for the text that follows.
      platform::SetTextDirection(g, TextDirection::Vertical);
      platform::OutTextXY(g, 425, 7, OctalField(value, 3));
      platform::SetTextDirection(g, TextDirection::Horizontal);
      break;
    case ValueBox::RI: {
      // The operation code left of the divider, the address field right of it.
      const std::string digits = OctalField(value, 4);
      // Octal 2015 shows "2" at x 361 and "015" at x 373, either side of the divider at x 370.
      platform::OutTextXY(g, 361, 248, digits.substr(0, 1));
      platform::OutTextXY(g, 373, 248, digits.substr(1));
      break;
    }
    case ValueBox::MP:
      // Sets the style itself because the last element drawn may have left it thick, which would
      // thicken the small box round the value.
      Style(g, LineStyle::Solid, false);
      platform::RectangleOutline(g, 502, 188, 538, 198);
      platform::OutTextXY(g, 504, 190, OctalField(value, 4));
      break;
  }
}

void ShowEstado(GraphicsSurface& g, std::string_view utf8) {
  WriteAt(g, 5, 335, kEstadoLabel);
  // Continues where the label ended, so the order of these two calls matters.
  platform::OutText(g, platform::Cp437(utf8));
}

void ShowInstruccion(GraphicsSurface& g, uint8_t opCode) {
  WriteAt(g, 250, 335, kInstruccionLabel);
  // The mask keeps the index from exceeding kLargestOpCode, whatever else the byte holds.
  platform::OutText(g, machine::kOperations[opCode & machine::kLargestOpCode].mnemonic);
}

void ShowNextCyclePrompt(GraphicsSurface& g) { WriteAt(g, 470, 335, kNextCyclePrompt); }

}  // namespace datapath
