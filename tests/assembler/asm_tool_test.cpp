// tarkino-asm run as a user runs it: its output, the files it leaves and its exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <tuple>

#include "assembler/assembler.h"
#include "formats/source_text.h"

#include "tests/assembler/assembly_fixture.h"
#include "tests/assembler/earlier_outputs.h"

namespace assembler_test {
namespace {

// Runs the built tool through the shell inside the test's scratch folder and judges it by exit
// code, printed text and files left behind. A test writes its program with Source, calls Tool,
// then looks at the ToolRun and the disk. The exit codes expected here are 0 for success or help,
// 1 for errors in the source, 2 for wrong usage and 3 for file failures. The fixture's Words and
// LinkMap read only P's files.
struct ToolRun {
  // Stays -1 when the command did not exit normally, so it matches none of the expected codes.
  int exitCode = -1;
  std::string out;
  std::string err;
};

class AsmTool : public AssemblyTest {
 protected:
  // Runs the tool in the scratch folder with the given arguments (already quoted).
  ToolRun Tool(const std::string& arguments) {
    // The cd makes relative names land in the scratch folder and keeps its path out of the
    // messages. The arguments go in unquoted: "A B" reaches the tool as two names, so a caller
    // wanting one must quote it.
    const std::string command = "cd '" + dir.path.string() + "' && '" TARKINO_ASM_TOOL "' " + arguments +
                                " >'" + (dir / "out.txt") + "' 2>'" + (dir / "err.txt") + "'";
    const int status = std::system(command.c_str());
    ToolRun run;
    // std::system gives a wait status, not the exit code, which has to be unpacked from it.
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    run.out = assembler_check::FileBytes(dir / "out.txt").value_or("");
    run.err = assembler_check::FileBytes(dir / "err.txt").value_or("");
    return run;
  }
  void Source(const std::string& name, const std::vector<std::string>& lines) {
    // A name such as "sub/dir/X.TRK" needs its folders before the file can be written.
    std::filesystem::create_directories((dir.path / name).parent_path());
    testing_support::WriteBytes(dir / name, JoinLines(lines));
  }
  bool Exists(const std::string& name) { return std::filesystem::exists(dir.path / name); }
};

TEST_F(AsmTool, AssemblesAndReportsSuccess) {
  Source("P.TRK", {"      LD /X", "      HALT", "X     DATA 7", "      END"});
  const ToolRun run = Tool("P");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "Ensamblado correcto.\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Words().at(0), 01002);
  EXPECT_EQ(assembler_check::LinkEntries(LinkBytes().value_or("")).size(), 4u);
}

TEST_F(AsmTool, PrintsTheErrorListLikeTheEditor) {
  Source("P.TRK", {"      LD /X", "!", "      DATA 5000"});
  ToolRun run = Tool("P");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out,
            "*** ERROR *** en linea nº 2 : Carácter de comienzo de línea incorrecto. \n"
            "*** ERROR *** en linea nº 3 : Número demasiado grande.\n"
            "*** ERROR *** en linea nº 3 : Falta la directiva END.\n");
  EXPECT_FALSE(Exists("P.LNK"));
  EXPECT_FALSE(Exists("P.OBJ"));

  // Undefined labels come to light in pass 2, when the link map is already in place: it stays, and
  // only the object image is missing.
  Source("P.TRK", {"      LD /X", "      BR /X", "      END"});
  run = Tool("P");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out,
            "*** ERROR *** en linea nº 1 : Etiqueta no definida.\n"
            "*** ERROR *** en linea nº 2 : Etiqueta no definida.\n");
  EXPECT_TRUE(Exists("P.LNK"));
  EXPECT_FALSE(Exists("P.OBJ"));
}

// A label defined twice, and the form editors read with --gcc: on standard error only, so the
// list on standard output is the same bytes with the option or without.
TEST_F(AsmTool, DuplicateLabelAndTheEditorsForm) {
  Source("P.TRK", {"X     DATA 1", "      SUB /X", "X     DATA 2", "      END"});
  const ToolRun plain = Tool("P");
  EXPECT_EQ(plain.exitCode, 1);
  EXPECT_EQ(plain.out,
            "*** ERROR *** en linea nº 2 : Código de operación incorrecto. \n"
            "*** ERROR *** en linea nº 3 : Etiqueta ya definida.\n");
  EXPECT_EQ(plain.err, "");
  const ToolRun gcc = Tool("--gcc P");
  EXPECT_EQ(gcc.exitCode, 1);
  EXPECT_EQ(gcc.out, plain.out);
  EXPECT_EQ(gcc.err,
            "P.TRK:2: 3 Código de operación incorrecto: SUB\n"
            "P.TRK:3: 16 Etiqueta ya definida en la línea 1: X. Cambie el nombre de una de las dos.\n");
  // The missing END of an empty source is shown on line 1; success prints nothing there.
  Source("E.TRK", {});
  EXPECT_EQ(Tool("--gcc E").err, "E.TRK:1: 11 Falta la directiva END. Acabe con una línea END, con espacios delante.\n");
  Source("G.TRK", {"      HALT", "      END"});
  const ToolRun good = Tool("--gcc G");
  EXPECT_EQ(good.exitCode, 0);
  EXPECT_EQ(good.err, "");
}

TEST_F(AsmTool, ProgramNameRule) {
  const std::vector<std::string> program = {"      HALT", "      END"};
  struct Case {
    const char* argument;
    const char* source;
    const char* object;
  } cases[] = {
      {"prog.trk", "prog.TRK", "prog.OBJ"},
      {"ABCDEFGHIJKL", "ABCDEFGH.TRK", "ABCDEFGH.OBJ"},
      {"sub/dir/LONGNAME12.x", "sub/dir/LONGNAME.TRK", "sub/dir/LONGNAME.OBJ"},
  };
  // The typed extension gives way to an upper-case one while the base keeps its case. The 8
  // characters count from after the folder: LONGNAME12 becomes LONGNAME, whatever the length of
  // "sub/dir/".
  for (const Case& c : cases) {
    Source(c.source, program);
    const ToolRun run = Tool(std::string("'") + c.argument + "'");
    EXPECT_EQ(run.exitCode, 0) << c.argument << ": " << run.err;
    EXPECT_TRUE(Exists(c.object)) << c.argument;
  }
}

TEST_F(AsmTool, Usage) {
  for (const char* arguments : {"", "A B", "-x", "'.trk'"}) {
    const ToolRun run = Tool(arguments);
    EXPECT_EQ(run.exitCode, 2) << arguments;
    EXPECT_NE(run.err.find("uso: tarkino-asm [--symbols] [--gcc] [--] NOMBRE"), std::string::npos) << arguments;
    EXPECT_EQ(run.out, "") << arguments;
  }
  const ToolRun help = Tool("--help");
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("uso: tarkino-asm [--symbols] [--gcc] [--] NOMBRE"), std::string::npos);
}

TEST_F(AsmTool, FileFailures) {
  ToolRun run = Tool("Q");
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.err, "No existe el fichero Q.TRK\n");
  EXPECT_FALSE(Exists("Q.LNK"));  // nothing is left behind

  // A folder where the link map should go cannot be written.
  Source("P.TRK", {"      HALT", "      END"});
  std::filesystem::create_directory(dir.path / "P.LNK");
  run = Tool("P");
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.err, "*** ERROR FATAL *** : Acceso a fichero denegado.   \n");
  EXPECT_EQ(run.out, "");
}

// The tool's output, exit code and files for every example and corpus source are those of
// the assembler before it worked in memory; for a source that the editor loads otherwise
// (TABs, an empty file, long lines), those of the text as the editor saves it, which F3
// assembles.
TEST_F(AsmTool, SameOutputAndFilesAsTheEarlierAssemblerOrAsF3) {
  const std::vector<assembler_check::EarlierOutput> earlier = assembler_check::EarlierOutputs(TARKINO_SOURCE_ROOT);
  ASSERT_GT(earlier.size(), 10u);
  size_t asF3 = 0;
  for (const assembler_check::EarlierOutput& e : earlier) {
    SCOPED_TRACE(e.source);
    const std::string bytes = testing_support::ReadBytes(std::filesystem::path(TARKINO_SOURCE_ROOT) / e.source);
    auto run = [&](const std::string& source) {
      std::filesystem::remove(dir.path / "P.LNK");
      std::filesystem::remove(dir.path / "P.OBJ");
      testing_support::WriteBytes(dir / "P.TRK", source);
      const ToolRun r = Tool("--symbols P");
      return std::tuple(r.exitCode, r.out, ObjectBytes(), LinkBytes());
    };
    const auto loaded = formats::SourceLinesOfBytes(bytes, formats::kSourceLineWidth);
    const auto raw = formats::SplitStatementLines(bytes, assembler::kLineKeep);
    const auto got = run(bytes);
    if (loaded != raw) {
      ++asF3;
      std::string saved;
      for (const std::string& line : loaded) saved += line + "\r\n";
      EXPECT_EQ(got, run(saved));
      continue;
    }
    EXPECT_EQ(std::get<0>(got), e.exitCode);
    EXPECT_EQ(assembler_check::Digest(std::get<1>(got)), e.out) << std::get<1>(got);
    EXPECT_EQ(assembler_check::Digest(std::get<2>(got)), e.object);
    EXPECT_EQ(assembler_check::Digest(std::get<3>(got)), e.link);
  }
  EXPECT_LT(asF3, earlier.size() / 2) << "most sources load as they stand";
}

}  // namespace
}  // namespace assembler_test
