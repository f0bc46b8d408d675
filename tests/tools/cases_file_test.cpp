// The cases file reader: what a valid file gives, and each line it cannot understand named
// by its number, with nothing to run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/cases_file.h"
#include "tools/text_safety.h"

namespace {

using tools::CaseSet;
using tools::Target;

TEST(CasesFile, ReadsProgramStepsCasesInputsAndExpectations) {
  CaseSet set;
  const auto problems = tools::ReadCases(
      "\xEF\xBB\xBF; a comment\r\n"
      "PROGRAMA MULT\r\n"
      "pasos 250   ; the limit\r\n"
      "\r\n"
      "caso \"3 por 4; sin más\"  X=3 Y=0004o   espera R=12 ; what is left\r\n"
      "Caso \"registros\" A=7777o CP=3 /A=1 T+2=5 100=6  ESPERA A=4 CP=0 /CP=0o 0144o=9\n"
      "caso \"á é ñ\"\tX=1\tespera\tR=1",
      set);
  ASSERT_TRUE(problems.empty()) << problems[0].line << ": " << problems[0].message;
  EXPECT_EQ(set.program, "MULT");
  EXPECT_EQ(set.steps, 250u);
  ASSERT_EQ(set.cases.size(), 3u);
  EXPECT_EQ(set.cases[0].name, "3 por 4; sin más");  // ";" inside the quotes is the name's
  EXPECT_EQ(set.cases[0].line, 5u);
  ASSERT_EQ(set.cases[0].inputs.size(), 2u);
  EXPECT_EQ(set.cases[0].inputs[1].target.place.label, "Y");
  EXPECT_EQ(set.cases[0].inputs[1].value, 4);
  ASSERT_EQ(set.cases[0].expected.size(), 1u);

  const tools::Case& r = set.cases[1];
  ASSERT_EQ(r.inputs.size(), 5u);
  EXPECT_EQ(r.inputs[0].target.kind, Target::Kind::A);
  EXPECT_EQ(r.inputs[0].value, 4095);
  EXPECT_EQ(r.inputs[1].target.kind, Target::Kind::CP);
  // A label spelled like a register is written with the address field's slash.
  EXPECT_EQ(r.inputs[2].target.kind, Target::Kind::Memory);
  EXPECT_EQ(r.inputs[2].target.place.label, "A");
  EXPECT_EQ(r.inputs[3].target.place.label, "T");
  EXPECT_EQ(r.inputs[3].target.place.offset, 2u);
  EXPECT_EQ(r.inputs[4].target.place.label, "");
  EXPECT_EQ(r.inputs[4].target.place.offset, 100u);
  ASSERT_EQ(r.expected.size(), 4u);
  EXPECT_EQ(r.expected[2].target.kind, Target::Kind::Memory);
  EXPECT_EQ(r.expected[2].target.place.label, "CP");
  EXPECT_EQ(r.expected[3].target.place.offset, 100u);
  EXPECT_EQ(r.expected[3].target.text, "0144o");
  EXPECT_EQ(set.cases[2].name, "á é ñ");

  // Without pasos, the limit of the manual page; without nota and peso, a scale of 10 and
  // cases of weight 1.
  ASSERT_TRUE(tools::ReadCases("programa P\ncaso \"x\" espera A=0\n", set).empty());
  EXPECT_EQ(set.steps, tools::kDefaultSteps);
  EXPECT_EQ(set.scale, 10u);
  EXPECT_EQ(set.cases[0].weight, 1u);
  EXPECT_FALSE(set.cases[0].hidden);
}

TEST(CasesFile, ReadsTheScaleWeightsAndHiddenCases) {
  CaseSet set;
  const auto problems = tools::ReadCases(
      "programa MULT\nNOTA 100\n"
      "caso \"visible\" PESO 3 X=1 espera P=1\n"
      "caso \"secreto\" X=2 oculto espera P=4 peso 2\n",
      set);
  ASSERT_TRUE(problems.empty()) << problems[0].line << ": " << problems[0].message;
  EXPECT_EQ(set.scale, 100u);
  ASSERT_EQ(set.cases.size(), 2u);
  EXPECT_EQ(set.cases[0].weight, 3u);
  EXPECT_FALSE(set.cases[0].hidden);
  EXPECT_EQ(set.cases[1].weight, 2u);
  EXPECT_TRUE(set.cases[1].hidden);
  // The words around them are still the case's inputs and expectations.
  ASSERT_EQ(set.cases[1].inputs.size(), 1u);
  ASSERT_EQ(set.cases[1].expected.size(), 1u);
  EXPECT_EQ(set.cases[1].expected[0].value, 4);
}

TEST(CasesFile, EveryLineItCannotUnderstandIsNamed) {
  const std::string good = "programa MULT\ncaso \"bueno\" X=1 espera R=1\n";
  struct Case {
    std::string text;
    uint32_t line;
    std::string message;
  } cases[] = {
      {good + "casos \"x\" espera R=1\n", 3, "directiva desconocida: casos"},
      {good + "caso x espera R=1\n", 3, "caso necesita un nombre entre comillas: caso \"nombre\""},
      {good + "caso \"\" espera R=1\n", 3, "caso necesita un nombre entre comillas: caso \"nombre\""},
      {good + "caso \"x espera R=1\n", 3, "falta la comilla final del nombre del caso"},
      {good + "caso \"x\" X=1\n", 3, "falta espera y lo que se espera del caso"},
      {good + "caso \"x\" X=1 espera\n", 3, "espera sin nada que comprobar"},
      {good + "caso \"x\" espera R=1 espera R=2\n", 3, "espera repetido"},
      {good + "caso \"bueno\" espera R=2\n", 3, "caso repetido: \"bueno\""},
      {good + "caso \"x\" X espera R=1\n", 3, "se esperaba DESTINO=VALOR (una etiqueta, /ETIQUETA, una dirección, A o CP): X"},
      {good + "caso \"x\" 9X=1 espera R=1\n", 3, "se esperaba DESTINO=VALOR (una etiqueta, /ETIQUETA, una dirección, A o CP): 9X=1"},
      {good + "caso \"x\" 512=1 espera R=1\n", 3, "se esperaba DESTINO=VALOR (una etiqueta, /ETIQUETA, una dirección, A o CP): 512=1"},
      {good + "caso \"x\" X=4096 espera R=1\n", 3, "valor fuera de rango (0-4095, CP 0-511): X=4096"},
      {good + "caso \"x\" X=-1 espera R=1\n", 3, "valor fuera de rango (0-4095, CP 0-511): X=-1"},
      {good + "caso \"x\" X=8o espera R=1\n", 3, "valor fuera de rango (0-4095, CP 0-511): X=8o"},
      {good + "caso \"x\" X=1 espera CP=512\n", 3, "valor fuera de rango (0-4095, CP 0-511): CP=512"},
      {good + "caso \"x\" X=0x10 espera R=1\n", 3, "valor fuera de rango (0-4095, CP 0-511): X=0x10"},
      {"programa MULT\npasos 0\ncaso \"x\" espera R=1\n", 2, "pasos necesita un número entero positivo"},
      {"programa MULT\npasos mil\ncaso \"x\" espera R=1\n", 2, "pasos necesita un número entero positivo"},
      {"programa MULT\npasos 5\npasos 6\ncaso \"x\" espera R=1\n", 3, "pasos repetido"},
      {good + "pasos 5\n", 3, "pasos va antes del primer caso"},
      {"programa MULT\nprograma SUMA\ncaso \"x\" espera R=1\n", 2, "programa repetido"},
      {"programa MULTIPLICA\ncaso \"x\" espera R=1\n", 1, "programa necesita un nombre de hasta 8 letras, cifras o guiones, sin \".\""},
      {"programa ../x\ncaso \"x\" espera R=1\n", 1, "programa necesita un nombre de hasta 8 letras, cifras o guiones, sin \".\""},
      {"programa MULT SUMA\ncaso \"x\" espera R=1\n", 1, "sobra texto tras la directiva: SUMA"},
      {good + "caso \"a\x1b[2Jb\" espera R=1\n", 3, "carácter de control en la línea"},
      {good + "caso \"\xff\" espera R=1\n", 3, "el texto no es UTF-8"},
      // Line ends of every kind count one line each.
      {"programa MULT\r\n\r\ncaso \"x\" espera R=1\rbasura\n", 4, "directiva desconocida: basura"},
      {"caso \"x\" espera R=1\n", 0, "falta la línea programa NOMBRE"},
      {"programa MULT\n; nada más\n", 0, "no hay ningún caso"},
      {"programa MULT\nnota 0\ncaso \"x\" espera R=1\n", 2, "nota necesita un número entero de 1 a 1000"},
      {"programa MULT\nnota 1001\ncaso \"x\" espera R=1\n", 2, "nota necesita un número entero de 1 a 1000"},
      {"programa MULT\nnota 10\nnota 20\ncaso \"x\" espera R=1\n", 3, "nota repetido"},
      {good + "caso \"x\" peso espera R=1\n", 3, "peso necesita un número entero de 1 a 1000"},
      {good + "caso \"x\" peso 0 espera R=1\n", 3, "peso necesita un número entero de 1 a 1000"},
      {good + "caso \"x\" peso 2 peso 3 espera R=1\n", 3, "peso repetido"},
      {good + "caso \"x\" oculto oculto espera R=1\n", 3, "oculto repetido"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CaseSet set;
    const auto problems = tools::ReadCases(c.text, set);
    ASSERT_EQ(problems.size(), 1u) << problems.size() << (problems.empty() ? "" : problems[1].message);
    EXPECT_EQ(problems[0].line, c.line);
    EXPECT_EQ(problems[0].message, c.message);
  }
  // All the problems of a file, each on its line.
  CaseSet set;
  const auto problems = tools::ReadCases("programa MULT\nuno\ncaso \"x\" espera R=1\ndos\n", set);
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0].line, 2u);
  EXPECT_EQ(problems[1].line, 4u);
}

TEST(TextSafety, OutsideTextsInEachOutput) {
  // Terminal: no control code of any kind, no byte outside UTF-8.
  EXPECT_EQ(tools::Echoed("a\x1b[2Jb\x07\x7f"), "a?[2Jb??");
  // The bytes C2 9B are one character, the control code U+009B, and become one "?"; the lone FF
  // becomes another. The literal is split so that the "1" is not read as part of the hex escape.
  EXPECT_EQ(tools::Echoed("ñ\xc2\x9b" "1m\xff"), "ñ?1m?");
  // CSV: quoted when it must be, formulas kept as text, and read back as written.
  struct Field {
    const char* text;
    // The field as it stands in the CSV file, with its quotes and with the apostrophe that keeps a
    // formula as text.
    const char* field;
  } fields[] = {
      {"ana", "ana"},
      {"pérez, ana", "\"pérez, ana\""},
      {"el \"cuervo\"", "\"el \"\"cuervo\"\"\""},
      {"dos\nlíneas", "\"dos\nlíneas\""},
      {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
      {"-x", "'-x"},
      {"'=x", "''=x"},
      {"'ya", "'ya"},
      {"\xff", "\xEF\xBF\xBD"},
  };
  // Reading back takes two steps. The loop first undoes the CSV quoting as a parser would, then
  // CsvFieldText removes the apostrophe put before a formula. That is why "'=x" gains a second
  // apostrophe: with one alone, reading back would lose the one the text already had. "'ya" could
  // not be mistaken for a guarded formula and stays as it is.
  for (const Field& f : fields) {
    EXPECT_EQ(tools::CsvField(f.text), f.field) << f.text;
    std::string unquoted = f.field;
    if (!unquoted.empty() && unquoted[0] == '"') {
      unquoted = unquoted.substr(1, unquoted.size() - 2);
      // One quote of the pair is erased and the search moves past the other, so four quotes in a
      // row become two and not one.
      for (size_t at = 0; (at = unquoted.find("\"\"", at)) != std::string::npos; ++at) unquoted.erase(at, 1);
    }
    // The FF byte was replaced by U+FFFD, so its original text cannot come back.
    if (std::string(f.text) != "\xff") {
      EXPECT_EQ(tools::CsvFieldText(unquoted), f.text);
    }
  }
  EXPECT_EQ(tools::JsonString("a\"b\\c\n\x01\xff"), "\"a\\\"b\\\\c\\u000a\\u0001\xEF\xBF\xBD\"");
}

}  // namespace
