// Assembled programs written straight to disk for end-to-end tests: the source, the object
// image and the link map of lines that each hold a word or not.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/platform/test_dir.h"

namespace e2e_programs {

// Word values of the operations.
constexpr uint16_t Op(int code, int address = 0) { return static_cast<uint16_t>(code << 9 | address); }
constexpr int ST = 0, LD = 1, ADD = 2, BR = 3, BZ = 4, CLR = 5, DEC = 6, HALT = 7;

inline std::string Le16(uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

struct Line {
  std::string text;
  bool holdsWord = false;
  uint16_t word = 0;
};
inline Line Code(const std::string& text, uint16_t word) { return {text, true, word}; }

// The three files of an assembled program: its words from address 0 in line order, then
// data words put in afterwards.
inline void WriteProgram(const testing_support::ScratchDir& dir, const std::string& base,
                         const std::vector<Line>& lines,
                         const std::vector<std::pair<uint16_t, uint16_t>>& data = {}) {
  std::vector<uint16_t> memory(512, 0);
  std::string source, link;
  uint16_t address = 0;
  for (size_t k = 0; k < lines.size(); ++k) {
    source += lines[k].text + "\r\n";
    link += Le16(static_cast<uint16_t>(k + 1)) + Le16(address) + std::string(1, lines[k].holdsWord ? 1 : 0);
    if (lines[k].holdsWord) memory[address++] = lines[k].word;
  }
  for (auto [a, w] : data) memory[a] = w;
  std::string object;
  for (uint16_t w : memory) object += Le16(w);
  // In the order of an assembly, so that the times say the image belongs to the text.
  testing_support::WriteBytes(dir / (base + ".TRK"), source);
  testing_support::WriteBytes(dir / (base + ".LNK"), link);
  testing_support::WriteBytes(dir / (base + ".OBJ"), object);
  testing_support::MakeOlderThanItsImage(dir / (base + ".TRK"));
}

}  // namespace e2e_programs
