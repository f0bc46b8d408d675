// The data path picture in the browser: the surface drawn on a canvas laid over the text page,
// its keys from the console's queue, and a reading of it in words for screen readers.
#include <string>
#include <string_view>
#include <vector>

#include "platform/web/web_backend.h"

namespace platform {
namespace {

std::vector<Rgba> gPicture(static_cast<size_t>(kGraphicsPixels));

// Where the picture puts its values and its signals' slots (the drawing's own places).
struct ValuePlace {
  int x;
  int y;
  const char* name;
};
constexpr ValuePlace kValuePlaces[] = {{124, 148, "AC"}, {123, 68, "CP"}, {425, 7, "RA"},
                                       {361, 248, "RI"}, {504, 190, "MP"}};
constexpr int kSlotTextLeft = 229;   // the first slot's name, written upward inside its slot
constexpr int kSlotTextRight = 369;  // the last slot's
constexpr int kSlotLineTop = 112;    // the slot's line up to the signal's arrow
constexpr int kSlotLineBottom = 138;

// A signal is active when its slot's line is drawn thick: marked on both sides of its centre.
bool SlotLineThick(const GraphicsSurface& g, int centre) {
  for (int y = kSlotLineTop; y <= kSlotLineBottom; ++y) {
    const uint8_t ground = PixelAt(g, centre + 4, y);
    if (PixelAt(g, centre - 1, y) != ground && PixelAt(g, centre + 1, y) != ground) return true;
  }
  return false;
}

bool IsOctal(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s) {
    if (c < '0' || c > '7') return false;
  }
  return true;
}

std::string Trimmed(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return std::string(s);
}

}  // namespace

std::string ReadingOfPicture(const GraphicsSurface& g) {
  std::string phase, instruction, signals, values;
  for (size_t i = 0; i < g.texts.size(); ++i) {
    const SurfaceText& t = g.texts[i];
    const std::string_view next = i + 1 < g.texts.size() ? std::string_view(g.texts[i + 1].cp437) : "";
    if (t.cp437.starts_with("ESTADO")) phase = Trimmed(next);
    if (t.cp437.starts_with("INSTRUCCION")) instruction = Trimmed(next);
    if (t.direction == TextDirection::Vertical && t.x >= kSlotTextLeft && t.x <= kSlotTextRight &&
        t.y >= 140 && t.y <= 150 && SlotLineThick(g, t.x - 4)) {
      signals += signals.empty() ? "" : ", ";
      signals += t.cp437;
    }
    if (!IsOctal(t.cp437)) continue;
    for (const ValuePlace& v : kValuePlaces) {
      if (t.x != v.x || t.y != v.y) continue;
      values += values.empty() ? "" : ", ";
      values += std::string(v.name) + " " + t.cp437;
      // RI's address field is written apart, right of its operation code.
      if (std::string_view(v.name) == "RI" && IsOctal(next)) values += " " + std::string(next);
    }
  }
  // Sentences, each ended by one full stop (the phase "Antes ejecución." has its own).
  std::string reading;
  const auto say = [&reading](const std::string& sentence) {
    if (sentence.empty()) return;
    if (!reading.empty()) reading += ' ';
    reading += sentence;
    if (reading.back() != '.') reading += '.';
  };
  say(phase);
  if (!instruction.empty()) say("Instrucci\xA2n " + instruction);
  say("Se\xA4" "ales activas: " + (signals.empty() ? std::string("ninguna") : signals));
  if (!values.empty()) say("Valores: " + values);
  return reading;
}

namespace {

void WebShow(const GraphicsSurface& g) {
  for (size_t i = 0; i < gPicture.size(); ++i) gPicture[i] = RgbaOf(g.pixels[i]);
  // The picture's texts too, one a line, for tests.
  std::string texts;
  for (const SurfaceText& t : g.texts) texts += t.cp437 + '\n';
  const std::string reading = ReadingOfPicture(g);
  tarkino_web_graphics_show(gPicture.data(), texts.data(), texts.size(), reading.data(), reading.size());
}

}  // namespace

GraphicsPresenter WebGraphicsPresenter() {
  GraphicsPresenter p;
  p.name = "web";
  p.open = tarkino_web_graphics_open;
  p.show = WebShow;
  p.readKey = ReadKey;
  // The text page lay under the picture all along and is as it was.
  p.close = tarkino_web_graphics_close;
  return p;
}

}  // namespace platform
