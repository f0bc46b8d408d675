// Checks on pictures of the data path: texts where the drawing puts them, machines set up to
// have executed one instruction.
#pragma once

#include <string>
#include <string_view>

#include "machine/machine.h"
#include "platform/model/graphics.h"

namespace picture_check {

// True when the 8 x 8 cells of the text at (x, y) show exactly its glyphs: white where a glyph
// has ink, anything else where it has none. Vertical text reads upward in the column that
// ends at x.
inline bool ShowsText(const platform::GraphicsSurface& g, int x, int y, std::string_view cp437,
                      bool vertical = false, std::string* why = nullptr) {
  const int n = static_cast<int>(cp437.size());
  for (int i = 0; i < n; ++i) {
    const auto& rows = platform::Glyph(static_cast<uint8_t>(cp437[static_cast<size_t>(i)]));
    for (int r = 0; r < 8; ++r) {
      for (int c = 0; c < 8; ++c) {
        const bool ink = ((rows[static_cast<size_t>(r)] >> (7 - c)) & 1) != 0;
        const int px = vertical ? x - 7 + r : x + 8 * i + c;
        const int py = vertical ? y + 8 * (n - 1 - i) + 7 - c : y + r;
        if ((platform::PixelAt(g, px, py) == 15) != ink) {
          if (why != nullptr) {
            *why = "character " + std::to_string(i) + " at pixel " + std::to_string(px) + "," + std::to_string(py);
          }
          return false;
        }
      }
    }
  }
  return true;
}

// A machine that has just executed the instruction `cell` from `cp`, with AC and Z as given
// before it; `operand` (if not negative) is put at the instruction's address first.
struct Setup {
  uint16_t cp = 0;
  uint16_t cell = 0;
  uint16_t ac = 0;
  bool z = true;
  int operand = -1;
};
inline machine::MachineState Executed(const Setup& s) {
  machine::MachineState m;
  machine::ResetMachine(m);
  machine::ResetRegisters(m);
  m.CP = s.cp;
  m.AC = s.ac;
  m.Z = s.z;
  if (s.operand >= 0) m.Memory[machine::AddressOf(s.cell)] = static_cast<uint16_t>(s.operand);
  m.Memory[s.cp] = s.cell;
  machine::ExecuteInstruction(m);
  return m;
}

}  // namespace picture_check
