// The line scanner: the error code each kind of line gets, read from a source file by pass 1.
#include <gtest/gtest.h>

#include "tests/assembler/assembly_fixture.h"

namespace assembler_test {
namespace {

struct LineCase {
  const char* line;
  int code;  // 0: no error
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << Visible(c.line) << "=>" << c.code; }

// Each line is followed by an END line, so only its own error shows.
class LineCodes : public AssemblyTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineCodes, LineGetsItsCode) {
  const LineCase& c = GetParam();
  PassOne({c.line, "      END"});
  std::vector<std::pair<uint32_t, int>> expected;
  if (c.code != 0) expected.emplace_back(1, c.code);
  EXPECT_EQ(Errors(result), expected) << "line: [" << c.line << "]";
}

const LineCase kEdgeCases[] = {
    {"   ", 0},
    {";comment", 0},
    {"  ;comment", 0},
    {"\t LD /5", 1},
    {"LD /5", 2},  // LD is a label, "/" no operation
    {"      ld /x", 2},
    {"ABCDEFGH  LD /5", 0},
    {"ABCDEFGHI LD /5", 7},
    {"      LD /ABCDEFGHI", 7},
    {"      SUB /5", 3},
    {"      ADDD /5", 3},
    {"      HALTS", 12},  // 3 replaced by 12
    {"      LD/5", 12},
    {"      LD;x", 12},
    {"      LDX /5", 12},
    {"      HALT;x", 12},
    {"      LD", 13},
    {"      LD X", 4},
    {"      LD /", 4},
    {"      LD / X", 5},
    {"      LD /-1", 5},
    {"      LD /X;x", 0},
    {"      LD  /X   ; x", 0},
    {"      LD /12A", 6},
    {"      HALT /5", 6},
    {"      DATA", 9},
    {"      DATA ;x", 9},
    {"      DATA 4096", 8},
    {"      DATA X", 6},  // 9 replaced by 6
    {"      EQU 5", 10},
    {"X     EQU Y", 5},
    {"X     EQU", 5},
    {"      RES", 5},
    {"      RES ;x", 5},
    {"      RES X", 6},  // 5 replaced by 6
    {"      END followed by anything", 0},
    {"X-1   LD /X-1", 0},
};
INSTANTIATE_TEST_SUITE_P(EdgeCases, LineCodes, ::testing::ValuesIn(kEdgeCases));

const LineCase kMoreLines[] = {
    // column 1
    {"1ABC  LD /5", 1},
    {"/", 1},
    {"\xA4" "A    LD /5", 1},  // a character above 127
    {"-X    LD /5", 1},
    // labels
    {"X", 2},
    {"X   ", 2},
    {"X     ;comment", 2},
    {"X;c", 2},
    {"X     /5", 2},
    {"X\tLD /5", 0},  // a TAB between the label and the name
    {"ABCDEFGHLD /5", 7},
    {"a-b-c LD /5", 0},
    // operation names
    {"      /5", 2},
    {"      ld", 2},
    {"      HALT", 0},
    {"      HALT\t", 12},  // only a space separates a name
    {"      LD\t/5", 12},
    {"      HAL", 3},
    {"      ZAP", 2},  // Z begins no name
    {"      DATAX 5", 12},
    {"      CLR X", 6},
    {"      DEC ; comment", 0},
    // address fields
    {"      LD /ABCDEFGH", 0},
    {"      LD /5\t;x", 0},
    {"      LD /5 6", 6},
    {"      LD /0007", 0},
    {"      ST\t/5", 12},
    {"      BZ /X Y", 6},
    {"      BR /ABCDEFGHIJ;x", 7},
    {"      ADD       /5", 0},
    // numbers are read whole
    {"      DATA 4095", 0},
    {"      DATA 12345", 8},
    {"      DATA 000004095", 0},
    {"      DATA 99999999999999999999", 8},
    {"      DATA 5X", 6},
    {"      DATA 5;x", 0},
    {"      RES 12345", 0},
    {"      RES 5 X", 6},
    {"N     EQU 70000", 0},
    {"N     EQU 5 Z", 6},
    {"N     EQU 5;x", 0},
    {"N     EQU -5", 5},
};
INSTANTIATE_TEST_SUITE_P(MoreLines, LineCodes, ::testing::ValuesIn(kMoreLines));

// A line counts up to its 80th character; whatever follows is not read.
TEST_F(AssemblyTest, LineIsReadUpToItsEightiethCharacter) {
  std::string eighty = "      HALT";
  eighty.resize(80, ' ');
  std::string seventyNine = eighty.substr(0, 79);
  PassOne({eighty + "GARBAGE", seventyNine + "G", "      END"});
  EXPECT_EQ(Errors(result), (std::vector<std::pair<uint32_t, int>>{{2, 6}}));
}

}  // namespace
}  // namespace assembler_test
