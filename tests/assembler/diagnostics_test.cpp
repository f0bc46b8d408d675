// The legend's diagnoses: each hint on a line that really gets its error, the words named,
// the width of the legend row, and the reading that agrees with the scanner line by line.
#include "assembler/diagnostics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>

#include "platform/model/cp437.h"
#include "tests/assembler/assembly_fixture.h"
#include "tests/platform/case_name.h"

namespace assembler_test {
namespace {

using assembler::DiagnoseLine;

// Counts the bytes that do not continue a character, those not of the form 10xxxxxx. É is C3 89 in
// UTF-8 and counts once, where size() would give 2 and make accented messages look too wide for
// the row.
size_t Characters(const std::string& utf8) {
  return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// One row of the table. The name has to begin with the exact name of the hint, and lines count
// from 1. firstDefinition is 0 except for a label defined twice, where it is the line of the first
// definition.
struct HintCase {
  const char* name;  // the hint's name
  std::vector<std::string> program;
  uint32_t lineNo;  // the line diagnosed
  uint8_t code;
  uint32_t firstDefinition;
  std::string want;
};

// Lets a failed case print its name in place of the raw bytes of the struct.
void PrintTo(const HintCase& c, std::ostream* os) { *os << c.name; }

// Every case's program is assembled, so the line is known to get its error.
class Hints : public AssemblyTest, public ::testing::WithParamInterface<HintCase> {};

// First proves that the assembler gives the code on that line, then asks for the diagnosis of the
// same line and code, so a hint cannot be tested on a line that never earns it.
TEST_P(Hints, LineGetsItsHint) {
  const HintCase& c = GetParam();
  // A label defined twice skips this check: its code and first line come from the table alone.
  if (c.code != assembler::kErrDuplicateLabel) {
    InMemory(c.program);
    const auto errors = Errors(result);
    // The pair is looked for anywhere in the list, since a program may give other errors besides
    // the one its case is about.
    EXPECT_NE(std::find(errors.begin(), errors.end(), std::pair<uint32_t, int>(c.lineNo, c.code)), errors.end())
        << "the program does not give error " << int(c.code) << " on line " << c.lineNo;
  }
  // Only the text of the one line is handed over. What depends on the rest of the program, such as
  // where a label was first defined, has to come in as an argument.
  const assembler::Diagnosis d = DiagnoseLine(c.program[c.lineNo - 1], c.code, c.firstDefinition);
  EXPECT_EQ(d.Text, c.want);
  // A case is named after its hint, sometimes with a word more.
  EXPECT_TRUE(!d.Hint.empty() && std::string_view(c.name).starts_with(d.Hint)) << "hint given: " << d.Hint;
  EXPECT_LE(Characters(d.Text), assembler::kDiagnosisLimit);
}

// Stands before the table because objects of one file are built in order: below it, the rows would
// copy a string not yet built.
const std::string kEnd = "      END";

// One code can lead to several hints, so the rows come in contrasting groups. DATA -3 is offered
// 4096 - 3 = 4093, its 12-bit form, while -3000 is below the -2048 that 12 bits can hold and gets
// the range only. Code 15 comes from /600, a number above 511, and also from LD /5 after RES 512,
// where the number is fine but the instruction itself falls on address 512.
const HintCase kHintCases[] = {
    {"mnemonic in lower case", {"      ld /x", kEnd}, 1, 2, 0,
     "Se esperaba una instrucción: ld. Escriba LD en mayúsculas."},
    {"mnemonic in lower case, mixed", {"X     Ld /5", kEnd}, 1, 12, 0,
     "Falta espacio separador: Ld. Escriba LD en mayúsculas."},
    {"instruction in column 1", {"LD /5", kEnd}, 1, 2, 0,
     "Se esperaba una instrucción: /5. LD va tras un espacio, no en la columna 1."},
    {"instruction in column 1, alone", {"HALT", kEnd}, 1, 2, 0,
     "Se esperaba una instrucción. HALT va tras un espacio, no en la columna 1."},
    {"TAB at the start of a line", {"\tLD\t/5", kEnd}, 1, 1, 0,
     "Carácter de comienzo de línea incorrecto: TAB. Use espacios, no TAB."},
    {"comment marker of another language", {"      LD /5  // carga", kEnd}, 1, 6, 0,
     "Carácter extraño: /. Los comentarios empiezan por ;"},
    {"digit in column 1", {"1BUCLE LD /5", kEnd}, 1, 1, 0,
     "Carácter de comienzo de línea incorrecto: 1. Una etiqueta empieza por letra."},
    {"signed DATA value", {"      DATA -3", kEnd}, 1, 6, 0, "Carácter extraño: -. Para -3 escriba DATA 4093."},
    {"signed DATA value, beyond a word", {"      DATA -3000", kEnd}, 1, 6, 0,
     "Carácter extraño: -. DATA no lleva signo: de 0 a 4095."},
    {"label with a colon", {"BUCLE: LD /5", kEnd}, 1, 2, 0,
     "Se esperaba una instrucción: :. La etiqueta no lleva dos puntos."},
    {"operation of another machine", {"      LDA /5", kEnd}, 1, 3, 0,
     "Código de operación incorrecto: LDA. ¿Quería decir LD?"},
    {"operation of another machine, not an initial", {"      JMP /0", kEnd}, 1, 2, 0,
     "Se esperaba una instrucción: JMP. ¿Quería decir BR?"},
    {"no space after the operation", {"      LD/5", kEnd}, 1, 12, 0,
     "Falta espacio separador: LD/5. Separe LD y / con un espacio."},
    {"no space after the operation, a TAB", {"X     LD\t/5", kEnd}, 1, 12, 0,
     "Falta espacio separador: LD. Tras LD va un espacio, no un TAB."},
    {"address without slash", {"      LD 5", kEnd}, 1, 4, 0,
     "Campo de dirección incorrecto: 5. La dirección lleva / delante: LD /5."},
    {"blank after the slash", {"      LD / X", kEnd}, 1, 5, 0, "Número incorrecto. Tras / no va espacio."},
    {"signed address", {"      LD /-1", kEnd}, 1, 5, 0,
     "Número incorrecto: -1. Una dirección va de 0 a 511, sin signo."},
    {"letters in a number", {"      DATA 0x1F", kEnd}, 1, 6, 0,
     "Carácter extraño: x. Los números se escriben en decimal."},
    {"comment without semicolon", {"      HALT fin", kEnd}, 1, 6, 0,
     "Carácter extraño: f. Un comentario empieza por ;"},
    {"DATA value too large", {"      DATA 5000", kEnd}, 1, 8, 0,
     "Número demasiado grande: 5000. DATA va de 0 a 4095."},
    {"name too long", {"CONTADOR1 LD /5", kEnd}, 1, 7, 0,
     "Constante simbólica demasiado larga: CONTADOR1. 8 caracteres como mucho."},
    {"DATA without number", {"      DATA ;falta", kEnd}, 1, 9, 0,
     "Se espera un número en DATA. Escriba un número de 0 a 4095 tras DATA."},
    {"EQU without label", {"      EQU 5", kEnd}, 1, 10, 0,
     "Se espera una etiqueta en EQU. El nombre va en la columna 1: N  EQU 5."},
    {"label alone", {"BUCLE", kEnd}, 1, 2, 0, "Se esperaba una instrucción. Tras la etiqueta falta la instrucción."},
    {"END missing", {"      HALT"}, 1, 11, 0,
     "Falta la directiva END. Acabe con una línea END, con espacios delante."},
    {"operation without address", {"      LD   ", kEnd}, 1, 13, 0,
     "Falta campo de dirección. LD necesita una dirección: LD /X."},
    {"address above 511", {"      LD /600", kEnd}, 1, 15, 0,
     "Número demasiado grande: 600. Una dirección va de 0 a 511."},
    {"program beyond memory", {"      RES 512", "      LD /5", kEnd}, 2, 15, 0,
     "Número demasiado grande. El programa no cabe en las 512 palabras."},
    {"label defined twice", {"X     HALT", "X     HALT", kEnd}, 2, 16, 1,
     "Etiqueta ya definida en la línea 1: X. Cambie el nombre de una de las dos."},
};

// The test names are made from the case names, and googletest refuses duplicates, so no two rows
// may share a name.
INSTANTIATE_TEST_SUITE_P(Table, Hints, ::testing::ValuesIn(kHintCases), testing_support::NameOfCase());

// The other half of the check: Hints proves that each row gets its hint, this that each name in
// HintNames() has a row. A hint added without a case fails here.
TEST(HintTable, EveryHintHasItsCase) {
  std::set<std::string_view> covered;
  for (const HintCase& c : kHintCases) {
    const assembler::Diagnosis d = DiagnoseLine(c.program[c.lineNo - 1], c.code, c.firstDefinition);
    // The set keeps views and outlives each d, so this relies on Hint pointing to text that lasts
    // longer than its Diagnosis.
    covered.insert(d.Hint);
  }
  for (std::string_view name : assembler::HintNames()) EXPECT_TRUE(covered.count(name)) << name;
}

// Messages that name the word they found and have no hint for it.
TEST(Diagnosis, NamesTheWordItFound) {
  struct Case {
    std::string line;
    uint8_t code;
    uint32_t firstDefinition;
    std::string want;
  };
  // Nothing is assembled here: the code is simply given, so a row can pair a line with an error it
  // does not have. A first definition of 0 means the line is not known and leaves it out of the
  // message.
  const Case cases[] = {
      {"      SUB /5", 3, 0, "Código de operación incorrecto: SUB"},
      {"      LDX /5", 12, 0, "Falta espacio separador: LDX"},
      {"      BR /BUCLE   ; vuelta", 14, 0, "Etiqueta no definida: BUCLE"},
      {"OTRA  BZ /FIN", 14, 0, "Etiqueta no definida: FIN"},
      {"      LD /X -", 6, 0, "Carácter extraño: -"},
      {"      HALTS", 12, 0, "Falta espacio separador: HALTS"},
      {"      HALT;x", 12, 0, "Falta espacio separador: HALT;"},
      {"X     EQU Y", 5, 0, "Número incorrecto: Y"},
      {"\x90X   LD /5", 1, 0, "Carácter de comienzo de línea incorrecto: É"},
      // A control byte has no way back to the screen through its glyph.
      {"\x01X   LD /5", 1, 0, "Carácter de comienzo de línea incorrecto: ?"},
      {"      LD /N", 15, 0, "Número demasiado grande: N. Una dirección va de 0 a 511."},
      // The name is cut so that the hint after it still shows.
      {"      LD /ABCDEFGHIJKLMNOPQRSTUVWXYZ", 7, 0,
       "Constante simbólica demasiado larga: ABCDEFGHIJKL. 8 caracteres como mucho."},
      {"X     HALT", 16, 0, "Etiqueta ya definida: X. Cambie el nombre de una de las dos."},
      // A line edited since it was assembled no longer holds its error: the plain message.
      {"      LD /5", 3, 0, "Código de operación incorrecto."},
      {"      LD /5", 13, 0, "Falta campo de dirección."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DiagnoseLine(c.line, c.code, c.firstDefinition).Text, c.want) << Visible(c.line);
  }
}

// Random lines made of the language's characters and some others.
std::vector<std::string> RandomLines(size_t count) {
  // A character written several times is drawn more often: the run of blanks breaks the text into
  // words, so the scanner gets past the first field. There is no CR or LF, so each string stays
  // one line.
  static const std::string kAlphabet = "      \t\t;/-:LDSTABRZCEHQUNXYlmd0123456789#\x90\x01";
  // The fixed seed gives the same lines on every run with the same library, so a failure can be
  // repeated.
  std::mt19937 rng(24);
  std::uniform_int_distribution<size_t> pick(0, kAlphabet.size() - 1), length(1, 90);
  std::vector<std::string> lines;
  for (size_t i = 0; i < count; ++i) {
    std::string line;
    const size_t n = length(rng);
    for (size_t k = 0; k < n; ++k) line += kAlphabet[pick(rng)];
    lines.push_back(line);
  }
  // Lines shaped like real ones, with a fault put in somewhere.
  const std::string shapes[] = {"BUCLE LD /X ; c", "      DATA 4095", "N     EQU 7", "      RES 3", "      HALT"};
  for (const std::string& shape : shapes) {
    // Goes one past the last character, to insert at the very end as well and to add the shape
    // uncut; position 0 adds the empty line, which the random part never makes. Each position
    // gives 7 insertions and 1 cut: HALT with its six blanks has 10 characters, so 11 positions
    // and 88 lines.
    for (size_t at = 0; at <= shape.size(); ++at) {
      for (char c : std::string("\t/;-x5 ")) lines.push_back(shape.substr(0, at) + c + shape.substr(at));
      lines.push_back(shape.substr(0, at));
    }
  }
  return lines;
}

std::vector<std::string> SourceLinesOf(const std::filesystem::path& folder) {
  std::vector<std::string> lines;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::string line;
    // value_or returns a string of its own, which the loop keeps alive until it ends. A file that
    // cannot be read adds no lines.
    for (char c : assembler_check::FileBytes(entry.path().string()).value_or("")) {
      // CR and LF each end a line, so the LF of a CR LF pair finds an empty line and adds nothing;
      // blank lines of the source are dropped the same way.
      if (c == '\r' || c == '\n') {
        if (!line.empty()) lines.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    // Keeps a last line that has no line end.
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> AllLines() {
  std::vector<std::string> lines = RandomLines(20000);
  const char* root = std::getenv("TARKINO_SOURCE_DIR");
  // Without the variable only the generated lines are returned, and no error is raised; a test
  // that needs the real sources must check for it.
  if (root != nullptr) {
    for (const char* folder : {"examples", "fuzz/corpus/assembler"}) {
      const auto more = SourceLinesOf(std::filesystem::path(root) / folder);
      lines.insert(lines.end(), more.begin(), more.end());
    }
  }
  return lines;
}

// The reading that places each error's word follows the scanner's own checks, so the code
// it finds for a line is the scanner's on every line.
TEST(Diagnosis, FindsTheScannersCodeOnEveryLine) {
  // Checked first, because AllLines would leave out the examples and the corpus without a word.
  ASSERT_NE(std::getenv("TARKINO_SOURCE_DIR"), nullptr);
  size_t withError = 0;
  for (const std::string& line : AllLines()) {
    // A new state for each line, so no symbol or error of an earlier one can change the result.
    // ResetLine has to load the text before ScanLine reads it.
    assembler::AssemblerState s;
    assembler::ResetLine(s, line);
    assembler::ScanLine(s);
    // Stops at the first difference, since one wrong rule could otherwise fail on thousands of
    // lines.
    ASSERT_EQ(assembler::LineErrorCode(line), s.Line.ErrorCode) << Visible(line);
    withError += s.Line.ErrorCode != 0;
  }
  EXPECT_GT(withError, 1000u);  // the lines try the errors, not only sound lines
}

// Whatever the line and the code, the copy fits the legend row and every character of it has
// its code page 437 byte.
TEST(Diagnosis, FitsTheLegendRow) {
  std::vector<std::string> lines = AllLines();
  // The added lines are all 77 characters long, mostly one unbroken word or number, to press on
  // the cutting of names: "      DATA -" is 12 characters and 65 nines fill the rest. Byte AF
  // becomes a character of two bytes in UTF-8, so a limit counted in bytes would show.
  lines.push_back(std::string(77, 'A'));
  lines.push_back("A" + std::string(76, '-'));
  lines.push_back("      LD /" + std::string(67, 'Z'));
  lines.push_back("      DATA -" + std::string(65, '9'));
  lines.push_back("      LD " + std::string(68, '5'));
  lines.push_back(std::string(77, '\xAF'));
  for (const std::string& line : lines) {
    // Every code is tried on every line, also codes the line does not give, as happens when a line
    // is edited after its assembly. The first definition, 4000000000, has ten digits, as many as a
    // 32-bit line number can have.
    for (uint8_t code = 1; code <= assembler::kErrDuplicateLabel; ++code) {
      const std::string text = DiagnoseLine(line, code, 4000000000u).Text;
      ASSERT_LE(Characters(text), assembler::kDiagnosisLimit) << Visible(line) << " code " << int(code);
      // A character without a byte in the code page would not come back from the round trip as it
      // was.
      ASSERT_EQ(platform::Utf8FromCp437(platform::Cp437(text)), text) << Visible(line) << " code " << int(code);
    }
  }
}

}  // namespace
}  // namespace assembler_test
