// The two passes as the files show them: the link map's records and bytes, the object image's
// words, the error list of each pass, and what an assembly leaves on disk.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/assembler/assembly_fixture.h"

namespace assembler_test {
namespace {

using ErrorPairs = std::vector<std::pair<uint32_t, int>>;

std::vector<std::string> Repeat(const std::string& line, size_t times) {
  return std::vector<std::string>(times, line);
}

// ---- the link map ----

struct LinkCase {
  const char* name;
  std::vector<std::string> lines;
  // What pass 1 must leave in the link map, one record per line read: line number, address before
  // the line's own effect, and 1 if the line holds a word.
  std::vector<LinkEntry> records;
  // Pairs of line number and error code, in the order the error list holds them.
  ErrorPairs errors;
};
// GoogleTest finds this overload through the type's namespace and prints the case name in failure
// messages; without it the struct would be printed as raw bytes.
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

// AssemblyTest is already a fixture, so WithParamInterface adds the parameter alone; TestWithParam
// would bring in a second testing::Test base.
class LinkMapOfPassOne : public AssemblyTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkMapOfPassOne, OneRecordPerLineRead) {
  const LinkCase& c = GetParam();
  PassOne(c.lines);
  EXPECT_EQ(LinkMap(), c.records);
  EXPECT_EQ(Errors(result), c.errors);
}

INSTANTIATE_TEST_SUITE_P(
    Records, LinkMapOfPassOne,
    ::testing::Values(
        LinkCase{"ThreeLines", {"; comentario", "      HALT", "      END"}, {{1, 0, 0}, {2, 0, 1}, {3, 1, 0}}, {}},
        LinkCase{"EveryKindOfLine",
                 {"      LD /5", "!bad", "", "      RES 3", "N     EQU 4", "      DATA 7", "      LD X", "      END",
                  "      HALT"},
                 // an operation line keeps HoldsWord even when its address field is wrong
                 {{1, 0, 1}, {2, 1, 0}, {3, 1, 0}, {4, 1, 0}, {5, 4, 0}, {6, 4, 1}, {7, 5, 1}, {8, 5, 0}},
                 {{2, 1}, {7, 4}}},
        LinkCase{"NoEndLine", {"      CLR", "      DEC"}, {{1, 0, 1}, {2, 1, 1}}, {{2, 11}}},
        LinkCase{"LabelOnResLine", {"L     RES 2", "      BR /L", "      END"}, {{1, 0, 0}, {2, 2, 1}, {3, 3, 0}}, {}}),
    [](const auto& info) { return info.param.name; });

TEST_F(AssemblyTest, LinkRecordsAreLittleEndianFiveBytes) {
  std::vector<std::string> lines = {"      RES 300"};
  for (int i = 0; i < 256; ++i) lines.push_back(";");
  lines.push_back("      HALT");  // line 258 at address 300
  lines.push_back("      END");
  ASSERT_EQ(Assemble(lines), platform::kIoOk);
  const std::string link = LinkBytes().value();
  // One RES, 256 comments, HALT and END make 259 lines, and comment lines take a record like the
  // others.
  ASSERT_EQ(link.size(), 259u * 5);
  EXPECT_EQ(link.substr(257 * 5, 5), std::string("\x02\x01\x2C\x01\x01", 5));
  EXPECT_EQ(link.substr(258 * 5, 5), std::string("\x03\x01\x2D\x01\x00", 5));
  const std::string object = ObjectBytes().value();
  ASSERT_EQ(object.size(), 1024u);
  // Words are two bytes each, so address 300 starts at byte 600; octal 7000 is 0x0E00, low byte
  // first.
  EXPECT_EQ(object.substr(600, 2), std::string("\x00\x0E", 2));  // octal 7000
}

// ---- pass 1 and its error list ----

TEST_F(AssemblyTest, EmptySourceIsMissingEndOnLineZero) {
  PassOne({});
  EXPECT_EQ(Errors(result), (ErrorPairs{{0, 11}}));
  EXPECT_TRUE(result.LinkMap.empty());
  // A missing END is an error of pass 1, and pass 2 does not run after one.
  EXPECT_FALSE(result.PassTwoRan);
  // An empty file has no line at all: the same error on line 0, and no file left.
  WriteSourceBytes("");
  // The returned value tells how the file operations went, not whether the source was right;
  // source errors go to result.Errors, so a faulty source still gives kIoOk.
  ASSERT_EQ(AssembleFiles(), platform::kIoOk);
  EXPECT_EQ(Errors(result), (ErrorPairs{{0, 11}}));
  EXPECT_FALSE(LinkBytes().has_value());
  EXPECT_FALSE(ObjectBytes().has_value());
}

TEST_F(AssemblyTest, NothingAfterEndIsRead) {
  PassOne({"      HALT", "      END", "!!! not a line", "      LD"});
  EXPECT_TRUE(result.Errors.empty());
  EXPECT_EQ(LinkMap().size(), 2u);
}

TEST_F(AssemblyTest, PassOneStopsAtItsHundredthError) {
  PassOne(Repeat("!", 120));
  ASSERT_EQ(result.Errors.size(), 100u);
  for (uint32_t i = 0; i < 100; ++i) EXPECT_EQ(result.Errors[i].LineNo, i + 1);
  // The source has no END either, but the list is full at 100: the last entry is still the bad
  // line's code 1, and code 11 is not added.
  EXPECT_EQ(result.Errors.back().Code, 1);
  EXPECT_EQ(LinkMap().size(), 100u);
}

TEST_F(AssemblyTest, MissingEndAfterNinetyNineErrorsFillsTheList) {
  PassOne(Repeat("!", 99));
  ASSERT_EQ(result.Errors.size(), 100u);
  EXPECT_EQ(result.Errors.back().LineNo, 99u);
  EXPECT_EQ(result.Errors.back().Code, 11);
}

// A source line ends at CR, CR LF or a lone LF; Ctrl-Z ends the text.
TEST_F(AssemblyTest, LineEndsOfAnyEditor) {
  struct Case {
    const char* name;
    std::string bytes;
    ErrorPairs errors;
    size_t records;
  } cases[] = {
      {"mixed", "      LD /A\n      HALT\rA     DATA 5\r\n      END", {}, 4},
      {"lone LF makes a line", "      HALT\r\n\n!\r\n      END\r\n", {{3, 1}}, 4},
      {"CR CR is an empty line", "!\r\r!\r\n      END", {{1, 1}, {3, 1}}, 4},
      {"Ctrl-Z ends the text", "      HALT\r\n\x1A      END\r\n", {{1, 11}}, 1},
  };
  for (const Case& c : cases) {
    WriteSourceBytes(c.bytes);
    ASSERT_EQ(AssembleFiles(), platform::kIoOk) << c.name;
    EXPECT_EQ(Errors(result), c.errors) << c.name;
    EXPECT_EQ(LinkMap().size(), c.records) << c.name;
  }
  // The last case in the loop ends in an error and leaves no object image, so the first source is
  // assembled again before its words are read.
  WriteSourceBytes(cases[0].bytes);
  ASSERT_EQ(AssembleFiles(), platform::kIoOk);
  // LD is operation 1 and A is the third word, at address 2, which gives octal 1002.
  EXPECT_EQ(Words()[0], 01002);
  EXPECT_EQ(Words()[2], 5);
}

// ---- the object image ----

struct ImageCase {
  const char* name;
  std::vector<std::string> lines;
  std::map<size_t, uint16_t> words;  // every other word is 0
};
void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.name; }

class ObjectImage : public AssemblyTest, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(ObjectImage, WordsAtTheirAddresses) {
  const ImageCase& c = GetParam();
  // The parameter is shared and const, so the lines are copied before END is added; the cases are
  // written without it.
  std::vector<std::string> lines = c.lines;
  lines.push_back("      END");
  ASSERT_EQ(Assemble(lines), platform::kIoOk);
  // The text after << is evaluated only when the assertion fails, so Errors[0] is not touched
  // while the list is empty.
  ASSERT_TRUE(result.Errors.empty()) << "first error on line " << result.Errors[0].LineNo << " code "
                                    << int(result.Errors[0].Code);
  ASSERT_TRUE(LinkBytes().has_value());
  const std::vector<uint16_t> words = Words();
  ASSERT_EQ(words.size(), 512u);
  for (size_t a = 0; a < words.size(); ++a) {
    const auto want = c.words.find(a);
    // All 512 words are compared, not just the listed ones, so a word written at a wrong address
    // fails as well as one that is missing.
    EXPECT_EQ(words[a], want == c.words.end() ? 0 : want->second) << "address " << a;
  }
}

// Expected words are in octal: the first digit is the operation, from 0 for ST to 7 for HALT, and
// the low nine bits are the address. Source numbers are decimal even with leading zeros, so DATA
// 00042 is 42 and ST /9 is 00011. In ResReservesEveryCount, A is at 0, eight reserved words put B
// at 9, nine more put C at 19 and twenty more put D at 40, octal 50. A second EQU of a name is no
// error: the first value stays.
INSTANTIATE_TEST_SUITE_P(
    Programs, ObjectImage,
    ::testing::Values(
        ImageCase{"EveryOperation",
                  {"      ST /9", "      LD /8", "      ADD /7", "      BR /6", "      BZ /5", "      CLR",
                   "      DEC", "      HALT"},
                  {{0, 00011}, {1, 01010}, {2, 02007}, {3, 03006}, {4, 04005}, {5, 05000}, {6, 06000}, {7, 07000}}},
        ImageCase{"DataKeepsTwelveBits",
                  {"      DATA 0", "      DATA 0", "      DATA 0", "      DATA 4095", "      HALT", "      DATA 00042"},
                  {{3, 07777}, {4, 07000}, {5, 42}}},
        ImageCase{"LastWordAtTwenty", {"      RES 20", "      DATA 1"}, {{20, 1}}},
        ImageCase{"ReservedWordsStayZero", {"      DATA 1", "      RES 5", "      DATA 2"}, {{0, 1}, {6, 2}}},
        ImageCase{"ResReservesEveryCount",
                  {"      RES 0", "A     DATA 1", "      RES 8", "B     DATA 2", "      RES 9", "C     DATA 3",
                   "      RES 20", "D     DATA 4", "      LD /A", "      LD /B", "      LD /C", "      LD /D"},
                  {{0, 1}, {9, 2}, {19, 3}, {40, 4}, {41, 01000}, {42, 01011}, {43, 01023}, {44, 01050}}},
        ImageCase{"LabelUsedByItsOwnLine", {"      CLR", "X     LD /X"}, {{0, 05000}, {1, 01001}}},
        ImageCase{"ForwardBranch", {"      BR /L", "      CLR", "L     HALT"}, {{0, 03002}, {1, 05000}, {2, 07000}}},
        ImageCase{"ForwardBzToNine", {"      BZ /L", "      RES 8", "L     HALT"}, {{0, 04011}, {9, 07000}}},
        ImageCase{"EquBeforeUse", {"N     EQU 7", "      LD /N"}, {{0, 01007}}},
        ImageCase{"EquAddressLimit", {"TOP   EQU 511", "      ST /TOP", "      LD /511"}, {{0, 00777}, {1, 01777}}},
        ImageCase{"SecondEquKeepsTheFirst", {"N     EQU 5", "N     EQU 6", "      LD /N"}, {{0, 01005}}},
        ImageCase{"EquAfterLabelKeepsTheLabel", {"N     CLR", "N     EQU 9", "      LD /N"}, {{0, 05000}, {1, 01000}}},
        ImageCase{"NamesAreCaseSensitive",
                  {"Loop  CLR", "LOOP  DEC", "      BR /Loop", "      BR /LOOP"},
                  {{0, 05000}, {1, 06000}, {2, 03000}, {3, 03001}}},
        ImageCase{"HyphenBelongsToTheName", {"X-1   CLR", "X     DEC", "      BR /X-1", "      BR /X"},
                  {{0, 05000}, {1, 06000}, {2, 03000}, {3, 03001}}},
        ImageCase{"TabsAndComments", {"X\tLD /Y ; x", "Y\tDATA 3\t; tres"}, {{0, 01001}, {1, 3}}}),
    [](const auto& info) { return info.param.name; });

// A forward reference binds to its own symbol, however many names come before it.
TEST_F(AssemblyTest, ForwardReferencesBeyondTwoHundredFiftyFiveNames) {
  std::vector<std::string> lines;
  // EQU lines add names but take no addresses, so these 300 fill the symbol table and the first LD
  // is still at address 0.
  for (int i = 0; i < 300; ++i) lines.push_back("A" + std::to_string(i) + "    EQU " + std::to_string(i));
  for (int j = 0; j < 10; ++j) lines.push_back("      LD /F" + std::to_string(j));
  // The labels are defined in the reverse order of their use, F9 at address 10 up to F0 at 19, so
  // Fj is at 19 - j. A reference bound by position instead of by name would get the wrong address.
  for (int j = 9; j >= 0; --j) lines.push_back("F" + std::to_string(j) + "    HALT");
  lines.push_back("      ADD /A299");
  lines.push_back("      END");
  ASSERT_EQ(Assemble(lines), platform::kIoOk);
  ASSERT_TRUE(result.Errors.empty());
  const std::vector<uint16_t> words = Words();
  for (int j = 0; j < 10; ++j) EXPECT_EQ(words[j], 01000 + 19 - j) << "LD /F" << j;
  // The ADD follows ten LD and ten HALT words, so it is at address 20. A299 is an index above 255,
  // which a one-byte symbol number could not hold.
  EXPECT_EQ(words[20], 02000 + 299);
}

// ---- errors of pass 2 ----

struct FixupCase {
  const char* name;
  std::vector<std::string> lines;
  ErrorPairs errors;
};
void PrintTo(const FixupCase& c, std::ostream* os) { *os << c.name; }

class PassTwoErrors : public AssemblyTest, public ::testing::WithParamInterface<FixupCase> {};

TEST_P(PassTwoErrors, ReportedOnTheWordsLineAndTheImageDeleted) {
  const FixupCase& c = GetParam();
  std::vector<std::string> lines = c.lines;
  lines.push_back("      END");
  ASSERT_EQ(Assemble(lines), platform::kIoOk);
  EXPECT_EQ(Errors(result), c.errors);
  EXPECT_FALSE(ObjectBytes().has_value());
  // The count includes the END line added above, since each line read has a record.
  EXPECT_EQ(LinkMap().size(), lines.size());  // the link map stays
}

INSTANTIATE_TEST_SUITE_P(
    Programs, PassTwoErrors,
    ::testing::Values(
        FixupCase{"AddressAbove511", {"      CLR", "      LD /600"}, {{2, 15}}},
        FixupCase{"FourDigitAddress", {"      LD /1000"}, {{1, 15}}},
        FixupCase{"LongAddressIsNotCut", {"      LD /12345"}, {{1, 15}}},
        FixupCase{"SaturatedEquValue", {"BIG   EQU 70000", "      CLR", "      LD /BIG"}, {{3, 15}}},
        FixupCase{"EquJustPastMemory", {"M     EQU 512", "      ST /M"}, {{2, 15}}},
        FixupCase{"UndefinedOnThreeLines",
                  {"      BR /NOWHERE", "; x", "      BR /NOWHERE", "      CLR", "      BR /NOWHERE"},
                  {{1, 14}, {3, 14}, {5, 14}}},
        FixupCase{"EquAfterUse", {"      LD /N", "N     EQU 7"}, {{1, 14}}},
        FixupCase{"LabelBeyondMemory", {"      BR /L", "      RES 511", "L     HALT"}, {{1, 15}, {3, 15}}},
        FixupCase{"HugeReserveLeavesNoRoom", {"      RES 12345", "      HALT", "      DATA 1"}, {{2, 15}, {3, 15}}},
        FixupCase{"UndefinedBeyondMemoryIsOneError", {"      RES 600", "      LD /NOWHERE"}, {{2, 15}}},
        FixupCase{"ReserveCannotWrapTheCounter",
                  {"      RES 65535", "      RES 1", "      HALT", "      DATA 1"},
                  {{3, 15}, {4, 15}}}),
    [](const auto& info) { return info.param.name; });

// A program of 513 words never loses its last word silently.
// ---- a label defined twice ----

struct DuplicateCase {
  const char* name;
  std::vector<std::string> lines;
  std::vector<assembler::ErrorEntry> errors;  // line, code, the first definition's line
  size_t value;                               // of L, which keeps its first definition
};
void PrintTo(const DuplicateCase& c, std::ostream* os) { *os << c.name; }

// These cases use the assembler directly on lines in memory, so no file fixture is needed.
class DuplicateLabel : public ::testing::TestWithParam<DuplicateCase> {};

TEST_P(DuplicateLabel, ReportedOnTheSecondDefinitionNamingTheFirst) {
  const DuplicateCase& c = GetParam();
  std::vector<std::string> lines = c.lines;
  lines.push_back("      END");
  const assembler::Assembly a = assembler::Assemble(lines);
  // Whole entries are compared, including the line of the first definition, which the line and
  // code pairs of the other tests leave out.
  EXPECT_EQ(a.Errors, c.errors);
  EXPECT_FALSE(a.PassTwoRan);
  EXPECT_EQ(assembler::SymbolValue(a, "L"), std::optional<size_t>(c.value));
}

INSTANTIATE_TEST_SUITE_P(
    Programs, DuplicateLabel,
    ::testing::Values(
        DuplicateCase{"CopiedBlock", {"L     CLR", "      BR /L", "L     DEC", "      BR /L"}, {{3, 16, 1}}, 0},
        DuplicateCase{"ForwardUseThenTwoDefinitions",
                      {"      BR /L", "      CLR", "L     CLR", "L     DEC"}, {{4, 16, 3}}, 2},
        DuplicateCase{"EveryLaterDefinitionNamesTheFirst",
                      {"      CLR", "L     CLR", "L     DEC", "L     HALT"}, {{3, 16, 2}, {4, 16, 2}}, 1},
        DuplicateCase{"AfterEqu", {"L     EQU 7", "L     CLR"}, {{2, 16, 1}}, 7},
        // The line's own error is the one it shows.
        DuplicateCase{"LineWithAnErrorOfItsOwn", {"L     CLR", "L     LD"}, {{2, 13, 0}}, 0}),
    [](const auto& info) { return info.param.name; });

TEST_F(AssemblyTest, ProgramThatOutgrowsMemory) {
  std::vector<std::string> lines = Repeat("      DATA 1", 513);
  lines.push_back("      END");
  ASSERT_EQ(Assemble(lines), platform::kIoOk);
  // The 513 words have addresses 0 to 512, so just the last one falls outside the memory.
  EXPECT_EQ(Errors(result), (ErrorPairs{{513, 15}}));
  EXPECT_FALSE(ObjectBytes().has_value());
  EXPECT_EQ(LinkMap().size(), 514u);
}

TEST_F(AssemblyTest, PassTwoReportsMoreThanAHundredErrors) {
  std::vector<std::string> lines = Repeat("      BR /NOWHERE", 150);
  lines.push_back("      END");
  ASSERT_EQ(Assemble(lines), platform::kIoOk);
  // The limit of 100 belongs to pass 1; pass 2 reports each faulty word, even when all of them
  // name the same undefined label.
  ASSERT_EQ(result.Errors.size(), 150u);
  for (uint32_t i = 0; i < 150; ++i) {
    EXPECT_EQ(result.Errors[i].LineNo, i + 1);
    EXPECT_EQ(result.Errors[i].Code, 14);
  }
}

// ---- what an assembly leaves on disk ----

TEST_F(AssemblyTest, FilesLeftByEachOutcome) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    // Whether an object image from before is on disk when the assembly starts; the next two fields
    // say which files must exist after it.
    bool oldObject;
    bool link;
    bool object;
  } cases[] = {
      {"clean", {"      HALT", "      END"}, true, true, true},
      {"pass 1 errors", {"!", "      END"}, true, false, false},
      {"pass 1 errors, no old image", {"!", "      END"}, false, false, false},
      {"pass 2 errors", {"      BR /X", "      END"}, true, true, false},
  };
  for (const Case& c : cases) {
    // Both outputs are removed first, so a file found afterwards comes from this case and not from
    // the one before. A file that is not there is no problem, as the return value is ignored.
    std::remove(Lnk().c_str());
    std::remove(Obj().c_str());
    if (c.oldObject) testing_support::WriteBytes(Obj(), "old");
    ASSERT_EQ(Assemble(c.lines), platform::kIoOk) << c.name;
    EXPECT_EQ(LinkBytes().has_value(), c.link) << c.name;
    EXPECT_EQ(ObjectBytes().has_value(), c.object) << c.name;
    if (c.object) {
      // The old image is three bytes long, so the size shows that it was replaced and not merely
      // left in place.
      EXPECT_EQ(ObjectBytes()->size(), 1024u) << c.name;
    }
  }
}

TEST_F(AssemblyTest, BaseNameWithAFolder) {
  std::filesystem::create_directory(dir.path / "sub");
  // Only the base name is given; the source and both outputs get their extensions added to it, so
  // they stay together in the subfolder.
  const std::string base = dir / "sub/Q";
  testing_support::WriteBytes(base + ".TRK", JoinLines({"      CLR", "      END"}));
  ASSERT_EQ(assembler_check::AssembleFiles(base, result), platform::kIoOk);
  // CLR is octal 5000, which is 0x0A00, low byte first.
  EXPECT_EQ(assembler_check::FileBytes(base + ".OBJ").value().substr(0, 2), std::string("\x00\x0A", 2));
  EXPECT_TRUE(assembler_check::FileBytes(base + ".LNK").has_value());
}

// Each assembly is its lines' own: nothing of an earlier one carries over.
TEST_F(AssemblyTest, NothingCarriesOverFromAnEarlierAssembly) {
  InMemory({"X     HALT", "bad", "      END"});
  ASSERT_EQ(Errors(result), (ErrorPairs{{2, 2}}));  // a label alone
  // Just X is a symbol here: a label alone on its line is an error and adds no name.
  ASSERT_EQ(result.Symbols.size(), 1u);
  InMemory({"      LD /X", "      END"});
  EXPECT_EQ(Errors(result), (ErrorPairs{{1, 14}}));  // X of the earlier source is unknown here
  // Naming X in an instruction is enough to enter it in the table, so the entry exists but stays
  // undefined. A table kept from the first source would have X defined, and no error 14.
  ASSERT_EQ(result.Symbols.size(), 1u);
  EXPECT_FALSE(result.Symbols[0].Defined);
  EXPECT_EQ(result.LinkMap.size(), 2u);
}

TEST(ErrorMessage, TextOfEveryCode) {
  // The text for a code is at index code - 1, so the order matters, and the trailing spaces are
  // part of the texts. Codes 8 and 15 share one text.
  const char* const texts[] = {
      "Carácter de comienzo de línea incorrecto. ",
      "Se esperaba una instrucción. ",
      "Código de operación incorrecto. ",
      "Campo de dirección incorrecto.",
      "Número incorrecto.",
      "Carácter extraño.",
      "Constante simbólica demasiado larga. ",
      "Número demasiado grande.",
      "Se espera un número en DATA.",
      "Se espera una etiqueta en EQU.",
      "Falta la directiva END.",
      "Falta espacio separador.",
      "Falta campo de dirección.",
      "Etiqueta no definida.",
      "Número demasiado grande.",
      "Etiqueta ya definida.",
  };
  // The cast makes the failure message show a number; a uint8_t would be printed as a character.
  for (uint8_t code = 1; code <= 16; ++code) EXPECT_EQ(assembler::ErrorMessage(code), texts[code - 1]) << int(code);
  // Codes outside 1 to 16 give an empty text, which CheckAssemblyOutput uses to detect a code
  // without a message.
  EXPECT_EQ(assembler::ErrorMessage(0), "");
  EXPECT_EQ(assembler::ErrorMessage(17), "");
}

// The sample programs assemble, each word where its line says.
TEST_F(AssemblyTest, SamplePrograms) {
  const char* root = std::getenv("TARKINO_SOURCE_DIR");
  // The variable must be set when the test runs; building a std::string from a null pointer below
  // would be undefined behavior.
  ASSERT_NE(root, nullptr);
  struct Case {
    const char* file;
    // Just the addresses listed here are compared, unlike in ObjectImage, so the other words of a
    // sample are not checked. In SUMA, 01004 is LD /4 and address 4 holds 25.
    std::map<size_t, uint16_t> words;
    ErrorPairs errors;
  } cases[] = {
      {"SUMA", {{0, 01004}, {1, 02005}, {2, 00006}, {3, 07000}, {4, 25}, {5, 17}, {6, 0}}, {}},
      {"RESERVA", {{2, 00144}, {3, 00010}, {4, 01144}, {6, 300}, {7, 12}, {12, 07777}}, {}},
      {"ERRORES", {}, {{3, 3}, {4, 6}, {5, 8}, {6, 7}, {7, 4}, {8, 11}}},
  };
  for (const Case& c : cases) {
    const auto text = assembler_check::FileBytes(std::string(root) + "/examples/" + c.file + ".TRK");
    ASSERT_TRUE(text.has_value()) << c.file;
    WriteSourceBytes(*text);
    ASSERT_EQ(AssembleFiles(), platform::kIoOk) << c.file;
    EXPECT_EQ(Errors(result), c.errors) << c.file;
    // A sample with errors leaves no object image, so there are no words to read.
    if (!c.errors.empty()) continue;
    const std::vector<uint16_t> words = Words();
    // The size is asserted first because the loop below indexes the vector without a bounds check.
    ASSERT_EQ(words.size(), 512u) << c.file;
    for (const auto& [address, word] : c.words) EXPECT_EQ(words[address], word) << c.file << " @" << address;
  }
}

}  // namespace
}  // namespace assembler_test
