// The fields of a source line for the editor's colours, a table of lines and their spans.
#include "editor/syntax.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using editor::ClassifyLine;
using editor::Span;
using K = editor::SpanKind;

std::string Show(std::string_view line, const std::vector<Span>& spans) {
  static const char* kNames[] = {"label", "op", "symbol", "number", "comment"};
  std::string out;
  for (const Span& s : spans) {
    out += std::string(kNames[static_cast<int>(s.Kind)]) + "[" + std::string(line.substr(s.First, s.Length)) + "] ";
  }
  return out;
}

TEST(Syntax, ClassifiesTheFieldsOfALine) {
  struct Case {
    std::string line;
    std::string want;  // each span as kind[text]
  };
  const Case cases[] = {
      {"", ""},
      {"      ", ""},
      {"; a comment", "comment[; a comment] "},
      {"INICIO  CLR", "label[INICIO] op[CLR] "},
      {"BUCLE   LD  /X-1   ; next", "label[BUCLE] op[LD] symbol[X-1] comment[; next] "},
      {"      ADD /12;x", "op[ADD] number[12] comment[;x] "},
      {"      DATA 4095", "op[DATA] number[4095] "},
      {"N     EQU 7", "label[N] op[EQU] number[7] "},
      {"\tBR\t/FIN", ""},                    // a TAB in column 1 begins no field
      {"      ld /x ; c", "comment[; c] "},  // small letters are no operation
      {"      LD/5", ""},                   // nor a name glued to its operand
      {"      HALT;x", "comment[;x] "},
      {"LD /5", "label[LD] "},              // column 1 holds a label
      {"      LD /12A", "op[LD] number[12] "},
      {"      LD 5", "op[LD] number[5] "},
      {"      LD /", "op[LD] "},
      {"X;y", "label[X] comment[;y] "},
      {"      END of the text ; x", "op[END] comment[of the text ; x] "},
      {"1X LD /5 ;c", "comment[;c] "},
  };
  for (const Case& c : cases) EXPECT_EQ(Show(c.line, ClassifyLine(c.line)), c.want) << "[" << c.line << "]";
}

// Spans lie in order, apart and inside the line, whatever its bytes.
TEST(Syntax, SpansStayInsideTheLineAndApart) {
  const std::string alphabet = " \t;/-LDAHTXE0159ld\x90";
  for (size_t a = 0; a < alphabet.size(); ++a) {
    for (size_t b = 0; b < alphabet.size(); ++b) {
      for (const std::string& line : {alphabet.substr(a) + alphabet.substr(0, b), "X     LD" + alphabet.substr(b, a)}) {
        size_t end = 0;
        for (const Span& s : ClassifyLine(line)) {
          EXPECT_GE(s.First, end) << line;
          EXPECT_GT(s.Length, 0u) << line;
          end = s.First + s.Length;
          EXPECT_LE(end, line.size()) << line;
        }
      }
    }
  }
}

}  // namespace
