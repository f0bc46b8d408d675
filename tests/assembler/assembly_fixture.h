// A scratch folder holding one program, P, with helpers to assemble lines in memory, to write
// its source and to read back the files an assembly through them wrote.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include "assembler/passes.h"
#include "tests/assembler/assemble_files.h"
#include "tests/doubles/fault_plan.h"
#include "tests/assembler/output_check.h"
#include "tests/platform/test_dir.h"

namespace assembler_check {
// Gives assembler tests a program P in a scratch folder of their own: source lines go in, and link
// records, object words and error pairs come out for comparison. PassOne and Assemble write the
// source before they run, and the readers then take what lies on disk at that moment. GoogleTest
// builds a new fixture for each test, so folder and state are not shared between tests. This
// printer sits in LinkEntry's namespace because GoogleTest finds it by argument-dependent lookup.
inline void PrintTo(const LinkEntry& r, std::ostream* os) {
  *os << "(" << r.LineNo << "," << r.Address << "," << int(r.HoldsWord) << ")";
}
}  // namespace assembler_check

namespace assembler_test {

using assembler_check::LinkEntry;

// The last line gets its CR LF too: {"A", "B"} gives 6 bytes, and an empty list an empty file.
inline std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

class AssemblyTest : public ::testing::Test {
 protected:
  // The fault plan lives outside the fixture, so it is cleared on both sides: a plan left set
  // would make file operations of another test fail.
  void SetUp() override { platform::ClearFaults(); }
  void TearDown() override { platform::ClearFaults(); }

  std::string Base() const { return dir / "P"; }
  std::string Trk() const { return Base() + ".TRK"; }
  std::string Lnk() const { return Base() + ".LNK"; }
  std::string Obj() const { return Base() + ".OBJ"; }

  void WriteSourceBytes(const std::string& bytes) const { testing_support::WriteBytes(Trk(), bytes); }
  void WriteSource(const std::vector<std::string>& lines) const { WriteSourceBytes(JoinLines(lines)); }

  // The assembly in memory: its link map is LinkMap().
  void InMemory(const std::vector<std::string>& lines) { result = assembler::Assemble(lines); }
  // Pass 1 alone, in memory: its link map and errors in `result`.
  void PassOne(const std::vector<std::string>& lines) {
    assembler::AssemblerState s;
    assembler::AssembleSource(s, lines);
    result = assembler::Assembly{};
    result.LinkMap = s.LinkMap;
    result.Errors = s.Errors;
  }
  // The whole assembly through the files: the source written, read back and assembled, its
  // link map and object image written beside it.
  platform::IoResult Assemble(const std::vector<std::string>& lines) {
    WriteSource(lines);
    return AssembleFiles();
  }
  platform::IoResult AssembleFiles() { return assembler_check::AssembleFiles(Base(), result); }

  std::optional<std::string> LinkBytes() const { return assembler_check::FileBytes(Lnk()); }
  std::optional<std::string> ObjectBytes() const { return assembler_check::FileBytes(Obj()); }
  // The link map of the last assembly, as it holds it in memory.
  std::vector<LinkEntry> LinkMap() const {
    std::vector<LinkEntry> out;
    for (const formats::LinkRecord& r : result.LinkMap) out.push_back({r.LineNo, r.Address, r.HoldsWord});
    return out;
  }
  std::vector<uint16_t> Words() const { return assembler_check::ObjectWords(ObjectBytes().value_or("")); }

  testing_support::ScratchDir dir;
  assembler::Assembly result;
};

// A source line as it can stand in a test's name: blanks as "_", other controls escaped.
inline std::string Visible(const std::string& line) {
  // Byte 26 becomes \x1A: 26 >> 4 is 1 and 26 & 15 is 10, the digit A. The loop reads unsigned
  // char so that bytes over 127 give an index within the 16 digits.
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : line) {
    if (c == ' ') out += '_';
    else if (c == '\t') out += "\\t";
    else if (c < 32 || c > 126) out += std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
    else out += static_cast<char>(c);
  }
  return out;
}

inline std::vector<std::pair<uint32_t, int>> Errors(const assembler::Assembly& s) {
  std::vector<std::pair<uint32_t, int>> out;
  for (const assembler::ErrorEntry& e : s.Errors) out.emplace_back(e.LineNo, e.Code);
  return out;
}

}  // namespace assembler_test
