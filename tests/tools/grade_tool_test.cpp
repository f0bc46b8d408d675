// tarkino-grade on a class as a teacher grades one: right and wrong answers, step limits,
// endless loops, programs that do not assemble, missing and odd files, folders that cannot be
// read; the same report whatever the number of graders or shards; CSV and JSON read back by
// Python's own parsers; students' folders never written.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <map>
#include <string>
#include <vector>

#include "assembler/assembler.h"
#include "tests/assembler/assemble_files.h"
#include "machine/machine.h"
#include "formats/object_image.h"
#include "platform/system/process.h"
#include "tests/platform/test_dir.h"

namespace {

namespace fs = std::filesystem;

// Makes one shell word of any text. Inside single quotes only the quote itself is special, so each
// one closes the word, adds an escaped quote and opens it again: a'b becomes 'a'\''b'. Folder
// names here hold quotes, commas and control bytes and must reach the tool unchanged.
std::string Quoted(const std::string& text) {
  std::string q = "'";
  for (const char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct ToolRun {
  // Stays -1 when the command did not end by itself, so no expected exit code can match it.
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Read as bytes, so the CRLF line ends stay; the replacements below search for them.
std::string Example(const char* name) {
  return testing_support::ReadBytes(fs::path(TARKINO_SOURCE_ROOT) / "examples" / name);
}

// Replaces every occurrence, going on after the inserted text so that a replacement holding the
// searched text is not replaced again. The searched text must not be empty. With no match the text
// comes back unchanged and without a word, so an edit to the example can turn a wrong answer of
// the class into a right one.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
  return text;
}

// MULT with a count-down of 4096 rounds before its HALT: right, but slower than the limit.
std::string SlowMult() {
  // K starts at 0, so the first DEC wraps to 4095 and the loop leaves only when K is 0 again. A
  // round is five instructions and the last one four, which makes 4096 * 5 - 1 = 20479, well over
  // the 10000 of the cases file.
  return Replaced(Example("MULT.TRK"), "FIN     LD   /P         ; el producto queda en A\r\n        HALT\r\n",
                  "FIN     LD   /K\r\n        DEC\r\n        ST   /K\r\n        BZ   /FIN2\r\n        BR   /FIN\r\n"
                  "FIN2    LD   /P\r\n        HALT\r\nK       DATA 0\r\n");
}

// Words have 12 bits: 4095 * 2 = 8190, less 4096 is 4094, which is 7776o. The last case names the
// places by address instead of label: 12, 13 (0015o) and 14 are X, Y and P in the unchanged MULT.
constexpr const char* kCases =
    "; P := X * Y, graded\n"
    "programa MULT\n"
    "pasos 10000\n"
    "caso \"3 por 4\"    X=3 Y=4       espera P=12\n"
    "caso \"por cero\"   X=7 Y=0       espera P=0 A=0\n"
    "caso \"grande\"     X=4095 Y=2    espera P=4094 A=7776o CP=0\n"
    "caso \"direcciones\" 12=5 0015o=3  espera 14=15\n";

// Each test has its own directory with the cases file, the class under "clase" and a temporary
// folder. The tool is run as a separate process from that directory, so the names in its reports
// are relative, like clase/ana.
class GradeTool : public ::testing::Test {
 protected:
  testing_support::ScratchDir dir;
  // Given to the tool as TMPDIR. Nothing else is put in it, so whatever is found there after a run
  // was left by the tool.
  fs::path tmp;

  void SetUp() override {
    tmp = dir.path / "tmp";
    fs::create_directory(tmp);
    testing_support::WriteBytes(dir.path / "MULT.CAS", kCases);
  }

  void Student(const std::string& folder, const std::string& file, const std::string& text) {
    fs::create_directories(dir.path / "clase" / folder);
    testing_support::WriteBytes(dir.path / "clase" / folder / file, text);
  }

  // The class of the tests; names of folders as students and archives make them.
  void MakeClass() {
    Student("ana", "MULT.TRK", Example("MULT.TRK"));
    // The exit branch now jumps back into the loop, so the program never reaches its HALT.
    Student("luis", "MULT.TRK", Replaced(Example("MULT.TRK"), "BZ   /FIN", "BZ   /BUCLE"));
    Student("marta", "MULT.TRK", Example("ERRORES.TRK"));
    // Two things at once: a file name in lower case, and a wrong operand that changes the result
    // but not the path through the program.
    Student("pablo", "mult.trk", Replaced(Example("MULT.TRK"), "ADD  /X", "ADD  /Y"));
    Student("rosa", "MULT.TRK", SlowMult());
    // Y is renamed to B everywhere, so the program still works but lacks the label that three of
    // the four cases set.
    Student("jose", "MULT.TRK", Replaced(Replaced(Example("MULT.TRK"), "/Y", "/B"), "Y       DATA", "B       DATA"));
    fs::create_directories(dir.path / "clase" / "sin-entrega");
    fs::create_directories(dir.path / "clase" / "fifo");
    // Opening a pipe for reading waits for a writer that never comes, so a grader that did not
    // look at the kind of file first would hang here.
    ASSERT_EQ(mkfifo((dir.path / "clase" / "fifo" / "MULT.TRK").c_str(), 0600), 0);
    Student("rara, \"coma\"", "MULT.TRK", Example("MULT.TRK"));
    Student("=1+2", "MULT.TRK", Example("MULT.TRK"));
    Student("esc\x1b[31m", "MULT.TRK", Example("MULT.TRK"));
  }

  // In whatever order the directory gives them, which is unspecified; tests that need an order
  // sort the list.
  std::vector<std::string> Folders() {
    std::vector<std::string> folders;
    for (const auto& e : fs::directory_iterator(dir.path / "clase")) folders.push_back("clase/" + e.path().filename().string());
    return folders;
  }

  // Runs the tool through the shell, with each argument quoted and both outputs sent to files. The
  // timeout turns a hang into a failed exit code. The output files are overwritten by each run, so
  // they are read into the result at once.
  ToolRun Grade(const std::vector<std::string>& arguments) {
    std::string command = "cd " + Quoted(dir.path.string()) + " && TMPDIR=" + Quoted(tmp.string()) +
                          " timeout 60 " + Quoted(TARKINO_GRADE_TOOL);
    for (const std::string& a : arguments) command += " " + Quoted(a);
    command += " >" + Quoted(dir / "out.txt") + " 2>" + Quoted(dir / "err.txt");
    const int status = std::system(command.c_str());
    ToolRun run;
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    run.out = testing_support::ReadBytes(dir.path / "out.txt");
    run.err = testing_support::ReadBytes(dir.path / "err.txt");
    return run;
  }
  // Options come first, then the cases file, then every folder now in the class. Folders added by
  // a test before the call are therefore graded too.
  ToolRun GradeClass(std::vector<std::string> options) {
    options.push_back("MULT.CAS");
    for (const std::string& f : Folders()) options.push_back(f);
    return Grade(options);
  }

  std::string File(const std::string& name) { return testing_support::ReadBytes(dir.path / name); }

  // Every name under the class with its kind, bytes, permissions and modification time.
  std::map<std::string, std::string> Snapshot() {
    std::map<std::string, std::string> all;
    for (const auto& e : fs::recursive_directory_iterator(dir.path / "clase")) {
      struct stat st {};
      // lstat describes a link itself instead of what it points to.
      lstat(e.path().c_str(), &st);
      // Nanoseconds are kept so that a file rewritten with the same bytes still shows. A folder's
      // own time changes when an entry is added to it or removed.
      std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                         std::to_string(st.st_mtim.tv_nsec);
      // Only regular files are read, since reading the pipe of the class would block.
      if (S_ISREG(st.st_mode)) what += " " + testing_support::ReadBytes(e.path());
      all[e.path().string()] = what;
    }
    return all;
  }
};

// What MULT does on one case, stepped here instruction by instruction.
uint64_t ReferenceCount(const std::string& source, const std::map<std::string, uint16_t>& inputs) {
  testing_support::ScratchDir scratch;
  testing_support::WriteBytes(scratch.path / "R.TRK", source);
  assembler::Assembly s;
  EXPECT_EQ(assembler_check::AssembleFiles(scratch / "R", s), 0);
  machine::MachineState m;
  EXPECT_EQ(formats::ReadObjectImage(scratch / "R.OBJ", m.Memory), 0);
  machine::ResetRegisters(m);
  for (const auto& [label, value] : inputs) m.Memory[assembler::SymbolValue(s, label).value()] = value;
  uint64_t executed = 0;
  while (!m.Halted && executed < 100000) {
    machine::ExecuteInstruction(m);
    ++executed;
  }
  EXPECT_TRUE(m.Halted);
  return executed;
}

// The first line that begins with the given text, without its line end, or an empty string when
// there is none. A last line with no line end is found too: substr cuts the oversized length at
// the end of the text.
std::string Line(const std::string& out, const std::string& start) {
  for (size_t at = 0; at < out.size();) {
    const size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end - at);
    if (line.rfind(start, 0) == 0) return line;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return "";
}

TEST_F(GradeTool, GradesAClassRowByRow) {
  MakeClass();
  const auto before = Snapshot();
  const ToolRun run = GradeClass({"--csv", "notas.csv", "--json", "notas.json"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Not a terminal: nothing but the rows.
  EXPECT_EQ(run.err, "");

  const std::string mult = Example("MULT.TRK");
  const uint64_t a = ReferenceCount(mult, {{"X", 3}, {"Y", 4}});
  const uint64_t b = ReferenceCount(mult, {{"X", 7}, {"Y", 0}});
  const uint64_t c = ReferenceCount(mult, {{"X", 4095}, {"Y", 2}});
  const uint64_t d = ReferenceCount(mult, {{"X", 5}, {"Y", 3}});
  const std::string right = ": ensamblado | 3 por 4: OK, " + std::to_string(a) + " instrucciones | por cero: OK, " +
                            std::to_string(b) + " instrucciones | grande: OK, " + std::to_string(c) +
                            " instrucciones | direcciones: OK, " + std::to_string(d) +
                            " instrucciones | total: 4 de 4, " + std::to_string(a + b + c + d) + " instrucciones | nota 10.00";
  EXPECT_EQ(Line(run.out, "clase/ana:"), "clase/ana" + right);
  // Names as they may be shown on a terminal.
  EXPECT_EQ(Line(run.out, "clase/esc"), "clase/esc?[31m" + right);
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
  // Assembler errors named with their lines.
  EXPECT_EQ(Line(run.out, "clase/marta:"),
            "clase/marta: con errores (6): línea 3: Código de operación incorrecto.; línea 4: Carácter extraño.; "
            "línea 5: Número demasiado grande.; línea 6: Constante simbólica demasiado larga.; línea 7: Campo de "
            "dirección incorrecto.; línea 8: Falta la directiva END. | total: 0 de 4 | nota 0.00");
  EXPECT_EQ(Line(run.out, "clase/sin-entrega:"), "clase/sin-entrega: falta MULT.TRK | total: 0 de 4 | nota 0.00");
  EXPECT_EQ(Line(run.out, "clase/fifo:"), "clase/fifo: MULT.TRK no es un fichero | total: 0 de 4 | nota 0.00");
  // Wrong values with what was found and the inputs that gave them; a file named in lower case
  // is found as the simulator does.
  const std::string pablo = Line(run.out, "clase/pablo:");
  EXPECT_EQ(pablo.rfind("clase/pablo: ensamblado | 3 por 4: valor erróneo: P=6 (se esperaba 12) con X=3 Y=4, " + std::to_string(a) +
                            " instrucciones | por cero: OK, ",
                        0),
            0u)
      << pablo;
  EXPECT_NE(pablo.find("grande: valor erróneo: P=1 (se esperaba 4094), A=1 (se esperaba 4094)"), std::string::npos) << pablo;
  EXPECT_NE(pablo.find("total: 1 de 4, "), std::string::npos) << pablo;
  EXPECT_EQ(pablo.substr(pablo.size() - 12), " | nota 2.50") << pablo;
  // Addresses are the program's own: in this longer program 12 and 13 are not X and Y.
  const std::string rosa = Line(run.out, "clase/rosa:");
  EXPECT_EQ(rosa.rfind("clase/rosa: ensamblado | 3 por 4: límite de pasos con X=3 Y=4, 10000 instrucciones | por cero: límite de "
                       "pasos con X=7 Y=0, 10000 instrucciones | grande: límite de pasos con X=4095 Y=2, 10000 "
                       "instrucciones | direcciones: ",
                       0),
            0u)
      << rosa;
  EXPECT_NE(rosa.find("total: 0 de 4"), std::string::npos) << rosa;
  EXPECT_EQ(Line(run.out, "clase/jose:"), "clase/jose: ensamblado | 3 por 4: falta la etiqueta Y con X=3 Y=4 | por cero: falta "
                                           "la etiqueta Y con X=7 Y=0 | grande: falta la etiqueta Y con X=4095 Y=2 | "
                                           "direcciones: OK, " +
                                               std::to_string(d) + " instrucciones | total: 1 de 4, " +
                                               std::to_string(d) + " instrucciones | nota 2.50");
  // The endless loop is the engine's verdict, at the count tarkino-run finds for it.
  const std::string luis = Line(run.out, "clase/luis:");
  EXPECT_EQ(luis.rfind("clase/luis: ensamblado | 3 por 4: bucle sin fin con X=3 Y=4, ", 0), 0u) << luis;
  testing_support::WriteBytes(dir.path / "MULT.TRK", testing_support::ReadBytes(dir.path / "clase/luis/MULT.TRK"));
  const std::string runTool = "cd " + Quoted(dir.path.string()) + " && " + Quoted(TARKINO_ASM_TOOL) +
                              " MULT >/dev/null && " + Quoted(TARKINO_RUN_TOOL) +
                              " MULT --set X=3 --set Y=4 --max-steps 10000 | sed -n 's/^Instrucciones: //p' >count.txt";
  ASSERT_EQ(std::system(runTool.c_str()), 0);
  std::string count = File("count.txt");
  ASSERT_GT(count.size(), 1u);
  count.pop_back();
  EXPECT_NE(luis.find("bucle sin fin con X=3 Y=4, " + count + " instrucciones | por cero"), std::string::npos) << luis << count;

  // Students' folders untouched, no scratch folder left behind.
  EXPECT_TRUE(Snapshot() == before);
  EXPECT_TRUE(fs::is_empty(tmp));

  // The CSV and the JSON, read by Python's parsers, hold every folder exactly and agree.
  std::string names;
  std::vector<std::string> sorted = Folders();
  std::sort(sorted.begin(), sorted.end());
  for (const std::string& f : sorted) names += f + '\0';
  testing_support::WriteBytes(dir.path / "names.bin", names);
  testing_support::WriteBytes(dir.path / "check.py", R"(
import csv, json, sys
names = open('names.bin', 'rb').read().decode('utf-8').split('\0')[:-1]
with open('notas.csv', newline='', encoding='utf-8') as f:
    rows = list(csv.DictReader(f))
summary = rows.pop()
assert summary['carpeta'] == '' and summary['estado'] == 'resumen' and summary['errores'] == str(len(names))
doc = json.load(open('notas.json', encoding='utf-8'))
assert [r['carpeta'] for r in rows] == names, rows
assert [s['carpeta'] for s in doc['alumnos']] == names
assert doc['casos'] == ['3 por 4', 'por cero', 'grande', 'direcciones'] and doc['pasos'] == 10000
for r, s in zip(rows, doc['alumnos']):
    assert int(r['aciertos']) == s['aciertos'], (r, s)
    assert r['casos'] == '4'
    for case in s['casos']:
        assert r[case['caso']] == case['texto'], (r, case)
        if case['resultado'] != 'falta_etiqueta':
            assert int(r[case['caso'] + ' (instrucciones)']) == case['instrucciones']
ana = rows[names.index('clase/ana')]
assert ana['estado'] == 'ensamblado' and ana['errores'] == '0' and ana['aciertos'] == '4' and ana['nota'] == '10.00'
assert float(summary['nota']) == round(sum(float(r['nota']) for r in rows) / len(rows), 2), summary
assert doc['resumen']['nota_media'] == float(summary['nota'])
assert doc['resumen']['aprobados_por_caso'] == [int(summary[c]) for c in doc['casos']]
assert [int(summary[c]) for c in doc['casos']] == [sum(r[c] == 'OK' for r in rows) for c in doc['casos']]
marta = doc['alumnos'][names.index('clase/marta')]
assert marta['estado'] == 'con_errores' and marta['errores'] == 6 and marta['casos'] == []
pablo = doc['alumnos'][names.index('clase/pablo')]
assert pablo['casos'][0]['encontrado'] == [{'destino': 'P', 'valor': 6, 'esperado': 12}]
print('ok')
)");
  const std::string check = "cd " + Quoted(dir.path.string()) + " && python3 check.py >py.txt 2>&1";
  EXPECT_EQ(std::system(check.c_str()), 0) << File("py.txt");
}

TEST_F(GradeTool, SameReportWhateverTheGradersAndShards) {
  MakeClass();
  for (int i = 0; i < 20; ++i) Student("otro" + std::to_string(i), "MULT.TRK", i % 2 ? Example("MULT.TRK") : SlowMult());
  const ToolRun one = GradeClass({"-j", "1", "--csv", "uno.csv", "--json", "uno.json"});
  const ToolRun eight = GradeClass({"-j8", "--csv=ocho.csv", "--json", "ocho.json"});
  ASSERT_EQ(one.exitCode, 0) << one.err;
  ASSERT_EQ(eight.exitCode, 0) << eight.err;
  EXPECT_EQ(one.out, eight.out);
  EXPECT_EQ(File("uno.csv"), File("ocho.csv"));
  EXPECT_EQ(File("uno.json"), File("ocho.json"));
  // Folders come in one order however the shell gave them.
  std::vector<std::string> reversed = {"-j", "3", "MULT.CAS"};
  std::vector<std::string> folders = Folders();
  std::sort(folders.rbegin(), folders.rend());
  reversed.insert(reversed.end(), folders.begin(), folders.end());
  EXPECT_EQ(Grade(reversed).out, one.out);

  // Three shards hold every row once, each with its own summary, and merged they are the whole
  // report with the summary of the whole class.
  std::string rows;
  const auto withoutSummary = [](const std::string& out) {
    const size_t last = out.rfind("resumen: ");
    EXPECT_NE(last, std::string::npos) << out;
    return out.substr(0, last);
  };
  for (int k = 1; k <= 3; ++k) {
    const ToolRun shard = GradeClass({"--shard", std::to_string(k) + "/3", "--csv", "parte" + std::to_string(k) + ".csv"});
    ASSERT_EQ(shard.exitCode, 0) << shard.err;
    rows += withoutSummary(shard.out);
  }
  EXPECT_EQ(rows, withoutSummary(one.out));
  ToolRun merged = Grade({"--merge", "parte3.csv", "parte1.csv", "parte2.csv"});
  EXPECT_EQ(merged.exitCode, 0) << merged.err;
  EXPECT_EQ(merged.out, File("uno.csv"));
  merged = Grade({"--merge", "--csv", "todo.csv", "parte2.csv", "parte1.csv", "parte3.csv"});
  EXPECT_EQ(merged.exitCode, 0) << merged.err;
  EXPECT_EQ(merged.out, "");
  EXPECT_EQ(File("todo.csv"), File("uno.csv"));

  // A set of shards with one missing is refused, naming the part.
  ToolRun missing = Grade({"--merge", "parte1.csv", "parte3.csv"});
  EXPECT_EQ(missing.exitCode, 3);
  EXPECT_EQ(missing.err, "tarkino-grade: parte1.csv: falta la parte 2/3\n");
  EXPECT_EQ(missing.out, "");

  // Reports that do not belong together are refused.
  ToolRun refused = Grade({"--merge", "parte1.csv", "uno.csv"});
  EXPECT_EQ(refused.exitCode, 3);
  EXPECT_NE(refused.err.find("la carpeta ya está en otro informe"), std::string::npos) << refused.err;
  testing_support::WriteBytes(dir.path / "OTRO.CAS", "programa MULT\ncaso \"solo\" X=1 Y=1 espera P=1\n");
  ASSERT_EQ(Grade({"--csv", "otro.csv", "OTRO.CAS", "clase/ana"}).exitCode, 0);
  refused = Grade({"--merge", "parte1.csv", "otro.csv"});
  EXPECT_EQ(refused.exitCode, 3);
  EXPECT_EQ(refused.err, "tarkino-grade: otro.csv: sus casos no son los de parte1.csv\n");
  refused = Grade({"--merge", "MULT.CAS"});
  EXPECT_EQ(refused.exitCode, 3);
  EXPECT_EQ(refused.err, "tarkino-grade: MULT.CAS: no es un informe CSV de tarkino-grade\n");
}

// The first case of the file is valid, yet nothing is graded: grades from half a cases file would
// look like real ones.
TEST_F(GradeTool, MalformedCasesFileRunsNothing) {
  MakeClass();
  testing_support::WriteBytes(dir.path / "MAL.CAS", "programa MULT\ncaso \"bien\" X=1 espera P=1\ncaso \"mal\" X=1 espera\n");
  ToolRun run = Grade({"MAL.CAS", "clase/ana"});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.err, "MAL.CAS:3: espera sin nada que comprobar\n");
  EXPECT_EQ(run.out, "");
  // No scratch folder is left, and with the empty output above there is no trace of a grading.
  EXPECT_TRUE(fs::is_empty(tmp));

  run = Grade({"NADA.CAS", "clase/ana"});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.err, "tarkino-grade: No existe el fichero NADA.CAS\n");
  // As with a student's file, a pipe in place of the cases file is refused instead of waited on.
  // The blanks at the end of the message belong to it and are compared.
  ASSERT_EQ(mkfifo((dir.path / "FIFO.CAS").c_str(), 0600), 0);
  run = Grade({"FIFO.CAS", "clase/ana"});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.err, "tarkino-grade: FIFO.CAS: *** ERROR FATAL *** : Acceso a fichero denegado.   \n");
}

TEST_F(GradeTool, FoldersThatCannotBeReadEndWithThree) {
  Student("ana", "MULT.TRK", Example("MULT.TRK"));
  testing_support::WriteBytes(dir.path / "clase" / "fichero", "no soy una carpeta");
  std::vector<std::string> arguments = {"MULT.CAS", "clase/ana", "clase/no-existe", "clase/fichero"};
  const bool root = geteuid() == 0;
  if (!root) {
    Student("cerrada", "MULT.TRK", Example("MULT.TRK"));
    chmod((dir.path / "clase" / "cerrada").c_str(), 0);
    arguments.push_back("clase/cerrada");
  }
  const ToolRun run = Grade(arguments);
  if (!root) chmod((dir.path / "clase" / "cerrada").c_str(), 0755);
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_NE(Line(run.out, "clase/ana: ensamblado"), "");
  EXPECT_EQ(Line(run.out, "clase/no-existe:"), "clase/no-existe: no se puede leer: no existe | total: 0 de 4 | nota 0.00");
  EXPECT_EQ(Line(run.out, "clase/fichero:"), "clase/fichero: no se puede leer: no es una carpeta | total: 0 de 4 | nota 0.00");
  if (!root) {
    EXPECT_EQ(Line(run.out, "clase/cerrada:"), "clase/cerrada: no se puede leer: acceso denegado | total: 0 de 4 | nota 0.00");
  }
}

TEST_F(GradeTool, WrongCommandLinesShowTheUsage) {
  const std::string usage =
      "uso: tarkino-grade [-j N] [--shard K/N] [--tiempo S] [--referencia CARPETA] [--csv FICHERO]\n"
      "                   [--json FICHERO] [--moodle FICHERO] [--gradescope CARPETA] CASOS CARPETA...\n"
      "     tarkino-grade --merge [--csv FICHERO] INFORME.csv...\n";
  struct Case {
    std::vector<std::string> arguments;
    const char* problem;
  } cases[] = {
      {{}, "falta el fichero de CASOS"},
      {{"MULT.CAS"}, "falta alguna CARPETA"},
      {{"-j", "0", "MULT.CAS", "a"}, "-j necesita un número de 1 a 1024"},
      {{"-jx", "MULT.CAS", "a"}, "-j necesita un número de 1 a 1024"},
      {{"-j"}, "falta el valor de -j"},
      {{"--shard", "4/3", "MULT.CAS", "a"}, "--shard necesita K/N, con 1 <= K <= N"},
      {{"--shard", "0/3", "MULT.CAS", "a"}, "--shard necesita K/N, con 1 <= K <= N"},
      {{"--shard", "1", "MULT.CAS", "a"}, "--shard necesita K/N, con 1 <= K <= N"},
      {{"--csv", "a", "--csv", "b", "MULT.CAS", "a"}, "opción repetida --csv"},
      {{"--color", "MULT.CAS", "a"}, "opción desconocida --color"},
      {{"MULT.CAS", "a", ""}, "una CARPETA no puede ser un nombre vacío"},
      {{"--tiempo", "0", "MULT.CAS", "a"}, "--tiempo necesita un número de segundos de 1 a 3600"},
      {{"--tiempo", "3601", "MULT.CAS", "a"}, "--tiempo necesita un número de segundos de 1 a 3600"},
      {{"--merge", "--moodle", "m.csv", "a.csv"}, "--merge sólo escribe CSV (--csv)"},
      {{"--merge"}, "--merge necesita uno o más informes CSV"},
      {{"--merge", "--json", "x.json", "a.csv"}, "--merge sólo escribe CSV (--csv)"},
  };
  for (const Case& c : cases) {
    const ToolRun run = Grade(c.arguments);
    EXPECT_EQ(run.exitCode, 2) << c.problem;
    EXPECT_EQ(run.err, std::string("tarkino-grade: ") + c.problem + "\n" + usage);
    EXPECT_EQ(run.out, "");
  }
  const ToolRun help = Grade({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out.rfind(usage, 0), 0u);
  // "--" lets a folder begin with "-"; in the CSV such a name stays text, never a formula.
  Student("-raro", "MULT.TRK", Example("MULT.TRK"));
  const std::string command = "cd " + Quoted((dir.path / "clase").string()) + " && " + Quoted(TARKINO_GRADE_TOOL) +
                              " --csv ../raro.csv -- ../MULT.CAS -raro >../out.txt";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(File("out.txt").rfind("-raro: ensamblado", 0), 0u) << File("out.txt");
  const std::string csv = File("raro.csv");
  EXPECT_EQ(csv.substr(csv.find('\n') + 1, 18), "'-raro,ensamblado,") << csv;
}

// On a terminal the progress shows on the error output and is cleared at the end; the rows
// stay alone on the standard output.
TEST_F(GradeTool, ProgressBarOnATerminal) {
  MakeClass();
  int master = -1;
  // The child gets a new terminal as its standard input, output and error, and this process reads
  // what is written there through the master side.
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(dir.path.c_str()) != 0) _exit(126);
    const int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Only the standard output leaves the terminal, so whatever is read from the master was
    // written to the error output.
    dup2(out, STDOUT_FILENO);
    std::vector<std::string> arguments = {TARKINO_GRADE_TOOL, "MULT.CAS"};
    for (const std::string& f : Folders()) arguments.push_back(f);
    std::vector<char*> argv;
    // These pointers lead into the strings of the list above, so the list has to be complete
    // before they are taken: growing it could move the strings.
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    setenv("TMPDIR", tmp.c_str(), 1);
    execv(argv[0], argv.data());
    // Reached only when execv failed. _exit ends the child without running the exit handlers of
    // the test program copied into it.
    _exit(127);
  }
  std::string screen;
  char block[4096];
  // The terminal is emptied before waiting for the child; the other way round, a child with much
  // to write could block on a full terminal while this process waited for it.
  for (;;) {
    const ssize_t got = read(master, block, sizeof block);
    if (got <= 0) break;  // EIO once the program has ended
    screen.append(block, static_cast<size_t>(got));
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string total = std::to_string(Folders().size());
  // The bar is found full, with both numbers equal to the count of folders.
  EXPECT_NE(screen.find("Calificando [##############################] " + total + "/" + total), std::string::npos) << screen;
  // The last byte returns the cursor to the start of the line, and the check below shows that the
  // clearing was done without any escape sequence.
  EXPECT_EQ(screen.back(), '\r');
  EXPECT_EQ(screen.find('\x1b'), std::string::npos);
  EXPECT_EQ(File("out.txt").find("Calificando"), std::string::npos);
}

}  // namespace

namespace {

// A program that is right but needs about 1,400 million instructions: still running long
// after the grading is interrupted.
std::string EndlessMult() {
  // Three nested counters. K runs down through zero to zero, then L drops by one and K starts
  // again, then M in the same way, and only when M reaches zero does the program go on to H and
  // its HALT. Each counter begins at 0, so its first DEC wraps to 4095 and it takes 4096 rounds.
  return Replaced(Example("MULT.TRK"), "FIN     LD   /P         ; el producto queda en A\r\n        HALT\r\n",
                  "FIN     LD   /K\r\n        DEC\r\n        ST   /K\r\n        BZ   /J\r\n        BR   /FIN\r\n"
                  "J       LD   /L\r\n        DEC\r\n        ST   /L\r\n        BZ   /I\r\n        BR   /FIN\r\n"
                  "I       LD   /M\r\n        DEC\r\n        ST   /M\r\n        BZ   /H\r\n        BR   /FIN\r\n"
                  "H       LD   /P\r\n        HALT\r\nK       DATA 0\r\nL       DATA 0\r\nM       DATA 0\r\n");
}

}  // namespace

namespace {

// The processes whose parent is `pid`, from /proc.
std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> children;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    // One line; read through the stream (not its buffer), so that a process that ends while
    // it is read (ESRCH) gives an empty text rather than an exception.
    std::ifstream stat(e.path() / "stat");
    std::string text;
    std::getline(stat, text);
    // pid (comm) state ppid ...: the name may hold blanks, so the fields start after its ")".
    const size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 1));
    char state = 0;
    long parent = 0;
    if (fields >> state >> parent && parent == pid) children.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return children;
}

// A process that has not ended (a zombie has).
bool Running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);  // a process gone meanwhile: empty, as ended
  const size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z' && text[close + 2] != 'X';
}

}  // namespace

// Grading ended from outside (Ctrl-C, a scheduler's time limit) takes its grader processes
// with it and leaves nothing behind in the temporary folder.
TEST_F(GradeTool, AnInterruptedGradingLeavesNothingBehind) {
  for (int i = 0; i < 3; ++i) Student("lento" + std::to_string(i), "MULT.TRK", EndlessMult());
  testing_support::WriteBytes(dir.path / "LARGO.CAS", "programa MULT\npasos 100000000000\ncaso \"x\" X=1 Y=1 espera P=1\n");
  for (const int sig : {SIGINT, SIGTERM}) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (chdir(dir.path.c_str()) != 0) _exit(126);
      setenv("TMPDIR", tmp.c_str(), 1);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      execl(TARKINO_GRADE_TOOL, TARKINO_GRADE_TOOL, "-j", "3", "LARGO.CAS", "clase/lento0", "clase/lento1",
            "clase/lento2", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Every grader is at work: the parent has its three processes.
    // The waits are bounded by the clock, not by a count of tries: on a loaded machine each
    // look may itself take milliseconds.
    const auto patience = std::chrono::seconds(120);
    std::vector<pid_t> graders;
    for (const auto start = std::chrono::steady_clock::now();
         graders.size() < 3 && std::chrono::steady_clock::now() - start < patience;) {
      graders = ChildrenOf(pid);
      if (graders.size() < 3) usleep(1000);
    }
    ASSERT_EQ(graders.size(), 3u);
    kill(pid, sig);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    // The graders end with their parent, and leave nothing in the temporary folder.
    bool ended = false;
    for (const auto start = std::chrono::steady_clock::now();
         !ended && std::chrono::steady_clock::now() - start < patience;) {
      ended = true;
      for (const pid_t g : graders) ended = ended && !Running(g);
      if (!ended) usleep(1000);
    }
    EXPECT_TRUE(ended) << sig << ": a grader outlived its parent";
    const bool empty = fs::is_empty(tmp);
    std::string left;
    for (const auto& e : fs::recursive_directory_iterator(tmp)) left += e.path().string() + " ";
    EXPECT_TRUE(empty) << sig << ": " << left;
  }
}

// Grades that do not reach their file are a failure, not a result.
TEST_F(GradeTool, ReportsThatCannotBeWrittenEndWithThree) {
  Student("ana", "MULT.TRK", Example("MULT.TRK"));
  // A folder under the report's name makes writing fail for root too, which closed permissions
  // would not.
  fs::create_directory(dir.path / "carpeta.csv");
  ToolRun run = Grade({"--csv", "carpeta.csv", "MULT.CAS", "clase/ana"});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.err, "tarkino-grade: carpeta.csv: *** ERROR FATAL *** : Acceso a fichero denegado.   \n");
  EXPECT_NE(Line(run.out, "clase/ana: ensamblado"), "");  // the lines are still shown
  // The failed report must not have replaced or removed what already had its name.
  EXPECT_TRUE(fs::is_directory(dir.path / "carpeta.csv"));

  // Every write to /dev/full fails for lack of space. With buffered output the failure may come
  // only at the final flush, so the tool has to check that as well before it ends with success.
  const std::string command = "cd " + Quoted(dir.path.string()) + " && " + Quoted(TARKINO_GRADE_TOOL) +
                              " MULT.CAS clase/ana >/dev/full 2>err.txt";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
  EXPECT_EQ(File("err.txt"), "tarkino-grade: *** ERROR FATAL *** : Disco lleno.                 \n");
}

// ---- marks, gradebooks, the model answer, fair and safe grading ----

constexpr const char* kWeightedCases =
    "programa MULT\n"
    "pasos 10000\n"
    "nota 20\n"
    "caso \"3 por 4\"  peso 2   X=3 Y=4     espera P=12\n"
    "caso \"por cero\"          X=7 Y=0     espera P=0\n"
    "caso \"secreto\"  oculto peso 1  X=4095 Y=2  espera P=4094\n";

TEST_F(GradeTool, MarksWeighTheCasesAndGoToTheGradebooks) {
  testing_support::WriteBytes(dir.path / "PESOS.CAS", kWeightedCases);
  Student("ana", "MULT.TRK", Example("MULT.TRK"));
  // Right only where Y is 0: 1 of 4 weights.
  Student("pablo", "MULT.TRK", Replaced(Example("MULT.TRK"), "ADD  /X", "ADD  /Y"));
  Student("Ana García_123456_assignsubmission_file_", "MULT.TRK", Example("MULT.TRK"));
  Student("marta", "MULT.TRK", Example("ERRORES.TRK"));
  const ToolRun run = Grade({"--csv", "notas.csv", "--json", "notas.json", "--moodle", "moodle.csv", "--gradescope",
                             "gs", "PESOS.CAS", "clase/ana", "clase/pablo", "clase/marta",
                             "clase/Ana García_123456_assignsubmission_file_"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Line(run.out, "clase/ana:").substr(Line(run.out, "clase/ana:").rfind(" | ")), " | nota 20.00");
  EXPECT_EQ(Line(run.out, "clase/pablo:").substr(Line(run.out, "clase/pablo:").rfind(" | ")), " | nota 5.00");
  EXPECT_EQ(Line(run.out, "clase/marta:").substr(Line(run.out, "clase/marta:").rfind(" | ")), " | nota 0.00");
  // Two students of four pass "3 por 4" and the hidden case; three pass "por cero".
  EXPECT_EQ(Line(run.out, "resumen:"),
            "resumen: 4 alumnos | 3 por 4: 2 de 4 | por cero: 3 de 4 | secreto: 2 de 4 | nota media 11.25");
  testing_support::WriteBytes(dir.path / "check.py", R"(
import csv, json, os
rows = list(csv.DictReader(open('notas.csv', newline='', encoding='utf-8')))
assert [r['nota'] for r in rows] == ['20.00', '20.00', '0.00', '5.00', '11.25'], rows
# Moodle's grade import: an identifier matched to the participant, the grade, the feedback.
moodle = list(csv.DictReader(open('moodle.csv', newline='', encoding='utf-8')))
assert list(moodle[0].keys()) == ['Identifier', 'Full name', 'Grade', 'Maximum Grade', 'Feedback comments']
by = {m['Identifier']: m for m in moodle}
assert set(by) == {'Participant 123456', 'ana', 'pablo', 'marta'}, by
assert by['Participant 123456']['Full name'] == 'Ana García' and by['Participant 123456']['Grade'] == '20.00'
assert all(m['Maximum Grade'] == '20.00' for m in moodle)
pablo = by['pablo']['Feedback comments']
assert 'caso "3 por 4": MAL (espera P=12, hay P=6)' in pablo, pablo
assert 'caso oculto: MAL' in pablo and 'secreto' not in pablo and '4094' not in pablo, pablo
assert 'línea 3' in by['marta']['Feedback comments']
# Gradescope: results.json per student with the published field names.
for name, score in (('ana', 20), ('pablo', 5), ('marta', 0), ('123456', 20)):
    doc = json.load(open(os.path.join('gs', name, 'results.json'), encoding='utf-8'))
    assert doc['score'] == score, (name, doc)
    tests = doc['tests']
    assert [t['name'] for t in tests] == ['3 por 4', 'por cero', 'secreto']
    assert [t['max_score'] for t in tests] == [10, 5, 5]
    assert [t['visibility'] for t in tests] == ['visible', 'visible', 'hidden']
    assert sum(t['score'] for t in tests) == score, (name, tests)
    assert all(isinstance(t['output'], str) for t in tests)
doc = json.load(open('notas.json', encoding='utf-8'))
assert doc['nota_maxima'] == 20 and doc['pesos'] == [2, 1, 1]
assert [s['nota'] for s in doc['alumnos']] == [20, 20, 0, 5] and doc['resumen']['nota_media'] == 11.25
print('ok')
)");
  const std::string check = "cd " + Quoted(dir.path.string()) + " && python3 check.py >py.txt 2>&1";
  EXPECT_EQ(std::system(check.c_str()), 0) << File("py.txt");
}

TEST_F(GradeTool, TheModelAnswerChecksTheCasesFirst) {
  Student("ana", "MULT.TRK", Example("MULT.TRK"));
  Student("pablo", "MULT.TRK", Example("MULT.TRK"));
  fs::create_directories(dir.path / "modelo");
  testing_support::WriteBytes(dir.path / "modelo" / "MULT.TRK", Example("MULT.TRK"));
  struct Wrong {
    const char* cases;
    const char* err;
  } wrong[] = {
      {"programa MULT\ncaso \"bien\" X=1 Y=1 espera P=1\ncaso \"tecla\" X=3 Y=4 espera PP=12\n",
       "tarkino-grade: MULT2.CAS:3: la respuesta modelo modelo no pasa el caso \"tecla\": MAL (falta la etiqueta PP)\n"},
      {"programa MULT\ncaso \"mal\" X=3 Y=4 espera P=13\n",
       "tarkino-grade: MULT2.CAS:2: la respuesta modelo modelo no pasa el caso \"mal\": MAL (espera P=13, hay P=12)\n"},
      {"programa MULT\npasos 5\ncaso \"corto\" X=3 Y=4 espera P=12\n",
       "tarkino-grade: MULT2.CAS:3: la respuesta modelo modelo no pasa el caso \"corto\": MAL (límite de pasos)\n"},
  };
  for (const Wrong& w : wrong) {
    testing_support::WriteBytes(dir.path / "MULT2.CAS", w.cases);
    const ToolRun run = Grade({"--referencia", "modelo/", "MULT2.CAS", "clase/ana", "clase/pablo"});
    EXPECT_EQ(run.exitCode, 3) << w.cases;
    EXPECT_EQ(run.err, w.err);
    EXPECT_EQ(run.out, "");
  }
  fs::remove(dir.path / "modelo" / "MULT.TRK");
  ToolRun run = Grade({"--referencia", "modelo", "MULT.CAS", "clase/ana"});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.err, "tarkino-grade: la respuesta modelo modelo: falta MULT.TRK\n");
  // A model answer that passes: the class is graded as without it.
  testing_support::WriteBytes(dir.path / "modelo" / "MULT.TRK", Example("MULT.TRK"));
  run = Grade({"--referencia", "modelo", "MULT.CAS", "clase/ana", "clase/pablo"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, Grade({"MULT.CAS", "clase/ana", "clase/pablo"}).out);
}

// Counts A down from N to 0 in rounds of three instructions, then jumps to itself for good.
std::string CountThenLoop(int n) {
  return "        LD   /N\r\nBUCLE   DEC\r\n        BZ   /FIN\r\n        BR   /BUCLE\r\nFIN     BR   /FIN\r\nN       DATA " +
         std::to_string(n) + "\r\n        END\r\n";
}

TEST_F(GradeTool, AnEndlessLoopIsNamedUpToTheStepLimit) {
  // The loop begins at step 3001: certain long before a limit of 7,000, but within the last
  // 4,096 steps, where the run is single-stepped.
  Student("cuenta", "CUENTA.TRK", CountThenLoop(1000));
  struct Limit {
    int steps;
    const char* verdict;
  } limits[] = {{7000, "bucle sin fin"}, {100000, "bucle sin fin"}, {4000, "bucle sin fin"}, {2950, "límite de pasos"}};
  for (const Limit& l : limits) {
    testing_support::WriteBytes(dir.path / "CUENTA.CAS", "programa CUENTA\npasos " + std::to_string(l.steps) +
                                                             "\ncaso \"cuenta\" espera A=0\n");
    const ToolRun run = Grade({"CUENTA.CAS", "clase/cuenta"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Line(run.out, "clase/cuenta:").rfind(std::string("clase/cuenta: ensamblado | cuenta: ") + l.verdict + ", ", 0), 0u)
        << l.steps << ": " << run.out;
    // tarkino-run gives the same verdict under --max-steps: exit 5 an endless loop, 4 the limit.
    testing_support::WriteBytes(dir.path / "CUENTA.TRK", CountThenLoop(1000));
    const std::string command = "cd " + Quoted(dir.path.string()) + " && " + Quoted(TARKINO_ASM_TOOL) +
                                " CUENTA >/dev/null && " + Quoted(TARKINO_RUN_TOOL) + " CUENTA --max-steps " +
                                std::to_string(l.steps) + " >/dev/null";
    const int status = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(status), std::string(l.verdict) == "bucle sin fin" ? 5 : 4) << l.steps;
  }
}

TEST_F(GradeTool, EachStudentIsGradedFairlyAndOnce) {
  Student("ana", "MULT.TRK", Example("MULT.TRK"));
  // A link to a classmate's file is not graded.
  fs::create_directories(dir.path / "clase" / "copion");
  fs::create_symlink("../ana/MULT.TRK", dir.path / "clase" / "copion" / "MULT.TRK");
  // Names that are not UTF-8 and differ only in those bytes.
  Student("x\xff", "MULT.TRK", Example("MULT.TRK"));
  Student("x\xfe", "MULT.TRK", Example("MULT.TRK"));
  std::vector<std::string> arguments = {"--csv", "notas.csv", "--json", "notas.json", "MULT.CAS", "clase/ana",
                                        "./clase/ana", "clase//ana/", "clase/copion", "clase/x\xff", "clase/x\xfe"};
  const bool root = geteuid() == 0;
  if (!root) {
    Student("cerrado", "MULT.TRK", Example("MULT.TRK"));
    chmod((dir.path / "clase" / "cerrado" / "MULT.TRK").c_str(), 0);
    arguments.push_back("clase/cerrado");
  }
  const ToolRun run = Grade(arguments);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Line(run.out, "clase/copion:"), "clase/copion: MULT.TRK es un enlace: no se califica | total: 0 de 4 | nota 0.00");
  if (!root) {
    EXPECT_EQ(Line(run.out, "clase/cerrado:"),
              "clase/cerrado: MULT.TRK no se puede leer: acceso denegado | total: 0 de 4 | nota 0.00");
  }
  // clase/ana once, the two other names apart.
  size_t anas = 0;
  for (size_t at = 0; (at = run.out.find("clase/ana:", at)) != std::string::npos; ++at) ++anas;
  EXPECT_EQ(anas, 1u) << run.out;
  EXPECT_NE(Line(run.out, "clase/x\\xFF: ensamblado"), "") << run.out;
  EXPECT_NE(Line(run.out, "clase/x\\xFE: ensamblado"), "") << run.out;
  testing_support::WriteBytes(dir.path / "check.py", R"(
import csv, json
rows = list(csv.DictReader(open('notas.csv', newline='', encoding='utf-8')))[:-1]
names = [r['carpeta'] for r in rows]
assert len(names) == len(set(names)) and 'clase/x\\xFE' in names and 'clase/x\\xFF' in names, names
doc = json.load(open('notas.json', encoding='utf-8'))
assert [s['carpeta'] for s in doc['alumnos']] == names
assert doc['alumnos'][names.index('clase/copion')]['estado'] == 'enlace'
print('ok')
)");
  const std::string check = "cd " + Quoted(dir.path.string()) + " && python3 check.py >py.txt 2>&1";
  EXPECT_EQ(std::system(check.c_str()), 0) << File("py.txt");
  if (!root) chmod((dir.path / "clase" / "cerrado" / "MULT.TRK").c_str(), 0644);
}

// Counts down three words in turn: no state comes back for hundreds of thousands of millions
// of instructions.
std::string NeverEnding() {
  return "BUCLE   LD   /C1\r\n        DEC\r\n        ST   /C1\r\n        BZ   /OTRO\r\n        BR   /BUCLE\r\n"
         "OTRO    LD   /C2\r\n        DEC\r\n        ST   /C2\r\n        BZ   /TERCERO\r\n        BR   /BUCLE\r\n"
         "TERCERO LD   /C3\r\n        DEC\r\n        ST   /C3\r\n        BR   /BUCLE\r\n"
         "C1      DATA 0\r\nC2      DATA 0\r\nC3      DATA 0\r\nP       DATA 0\r\nX       DATA 0\r\nY       DATA 0\r\n"
         "        END\r\n";
}

TEST_F(GradeTool, AStudentOverTheTimeLimitHasAStatusOfTheirOwn) {
  testing_support::WriteBytes(dir.path / "LARGO.CAS", "programa MULT\npasos 1000000000000\ncaso \"uno\" X=1 Y=1 espera P=1\n");
  Student("ana", "MULT.TRK", Example("MULT.TRK"));
  Student("lento", "MULT.TRK", NeverEnding());
  Student("zoe", "MULT.TRK", Example("MULT.TRK"));
  // One grader: the students after the slow one are graded by the next.
  const ToolRun run = Grade({"-j", "1", "--tiempo", "1", "LARGO.CAS", "clase/ana", "clase/lento", "clase/zoe"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Line(run.out, "clase/lento:"), "clase/lento: tiempo agotado: 1 s | total: 0 de 1 | nota 0.00");
  EXPECT_EQ(Line(run.out, "clase/ana:").rfind("clase/ana: ensamblado | uno: OK", 0), 0u) << run.out;
  EXPECT_EQ(Line(run.out, "clase/zoe:").rfind("clase/zoe: ensamblado | uno: OK", 0), 0u) << run.out;
}
// Every signal that ends a program from outside, sent to the whole process group in the middle
// of a grading with reports to write (a scheduler's limit, a lab's logout): the grader and its
// workers end by that signal, no worker outlives it, and nothing appears anywhere, neither a
// report nor a temporary file, nor a change in the students' folders.
TEST_F(GradeTool, EveryEndingSignalToTheGroupLeavesNothingBehind) {
  for (int i = 0; i < 3; ++i) Student("lento" + std::to_string(i), "MULT.TRK", EndlessMult());
  testing_support::WriteBytes(dir.path / "LARGO.CAS", "programa MULT\npasos 100000000000\ncaso \"x\" X=1 Y=1 espera P=1\n");
  const std::map<std::string, std::string> classBefore = Snapshot();
  std::vector<std::string> before;
  for (const auto& e : fs::directory_iterator(dir.path)) before.push_back(e.path().filename().string());
  std::sort(before.begin(), before.end());
  const auto patience = std::chrono::seconds(120);
  for (const int sig : platform::OutsideEndingSignals()) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      setpgid(0, 0);
      if (chdir(dir.path.c_str()) != 0) _exit(126);
      setenv("TMPDIR", tmp.c_str(), 1);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      execl(TARKINO_GRADE_TOOL, TARKINO_GRADE_TOOL, "-j", "3", "--csv", "notas.csv", "--json", "notas.json",
            "LARGO.CAS", "clase/lento0", "clase/lento1", "clase/lento2", static_cast<char*>(nullptr));
      _exit(127);
    }
    setpgid(pid, pid);  // whichever of the two comes first
    std::vector<pid_t> graders;
    for (const auto start = std::chrono::steady_clock::now();
         graders.size() < 3 && std::chrono::steady_clock::now() - start < patience;) {
      graders = ChildrenOf(pid);
      if (graders.size() < 3) usleep(1000);
    }
    ASSERT_EQ(graders.size(), 3u) << sig;
    ASSERT_EQ(kill(-pid, sig), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "signal " << sig << ", status " << status;
    bool ended = false;
    for (const auto start = std::chrono::steady_clock::now();
         !ended && std::chrono::steady_clock::now() - start < patience;) {
      ended = true;
      for (const pid_t g : graders) ended = ended && !Running(g);
      if (!ended) usleep(1000);
    }
    EXPECT_TRUE(ended) << sig << ": a grader outlived its parent";
    std::vector<std::string> after;
    for (const auto& e : fs::directory_iterator(dir.path)) after.push_back(e.path().filename().string());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before) << sig;
    EXPECT_TRUE(fs::is_empty(tmp)) << sig;
    EXPECT_EQ(Snapshot(), classBefore) << sig;
  }
}
