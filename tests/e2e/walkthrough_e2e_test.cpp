// The first session of the README, key by key, on a copy of the shipped examples; its screen
// capture against the real screen; a program in a read-only folder; the command-line options.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/pty_harness.h"
#include "tests/platform/case_name.h"
#include "tests/platform/test_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path SourceDir() {
  const char* root = std::getenv("TARKINO_SOURCE_DIR");
  return root ? fs::path(root) : fs::path();
}

void CopyExamples(const fs::path& to) {
  for (const auto& entry : fs::directory_iterator(SourceDir() / "examples")) {
    if (entry.path().extension() == ".TRK") fs::copy_file(entry.path(), to / entry.path().filename());
  }
}

std::string RightTrimmed(std::string row) {
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

// The README's capture of the main screen: the fenced block after its marker line.
std::vector<std::string> ReadmeCapture() {
  std::ifstream in(SourceDir() / "README.md");
  std::vector<std::string> rows;
  std::string line;
  bool marked = false, inside = false;
  while (std::getline(in, line)) {
    if (!marked) {
      marked = line.find("<!-- main screen with SUMA loaded") != std::string::npos;
    } else if (!inside) {
      inside = line.rfind("```", 0) == 0;
    } else if (line.rfind("```", 0) == 0) {
      break;
    } else {
      rows.push_back(RightTrimmed(line));
    }
  }
  return rows;
}

class Walkthrough : public ::testing::Test {
 protected:
  testing_support::ScratchDir dir;
  e2e::Session s;

  bool Shows(const std::string& text) {
    return e2e::WaitFor(s, [&] { return e2e::ScreenText(s).find(text) != std::string::npos; });
  }
  bool Row(int row, const std::string& text) { return e2e::WaitForText(s, row, text); }
  void Press(e2e::Key key) { e2e::SendKey(s, key); }
  void Type(const std::string& text) { e2e::SendText(s, text); }
  // The register line: CP and A in decimal and octal, as the simulator writes them.
  bool Registers(const std::string& cp, const std::string& a) {
    return Row(23, "CP : " + cp) && Row(23, "A : " + a);
  }

  e2e::StartOptions Options(const std::string& program = "") {
    e2e::StartOptions o;
    o.workDir = dir.path.string();
    o.program = program;
    // No desktop: the data path drawing comes in braille characters on the terminal itself.
    o.extraEnv = {"DISPLAY=", "WAYLAND_DISPLAY="};
    return o;
  }
  void Start(const std::string& program = "") {
    ASSERT_TRUE(e2e::Start(s, Options(program)));
    ASSERT_TRUE(Shows("BIENVENIDO AL SIMULADOR DE TARKINO")) << e2e::ScreenText(s);
    Press(e2e::Key::Enter);
  }
  // From the start into the editor on an example that is not assembled.
  void OpenEditor(const std::string& name) {
    const e2e::Walked w = e2e::OpenEditor(s, e2e::UnassembledProgram(name, Options()));
    ASSERT_TRUE(w) << w.failure;
  }
  void Open(const std::string& name) {
    ASSERT_TRUE(Row(13, "Nombre del fichero fuente (.TRK) :")) << e2e::ScreenText(s);
    Type(name);
    Press(e2e::Key::Enter);
  }
};

// "A first session" in the README, step by step.
TEST_F(Walkthrough, FirstSessionOfTheReadme) {
  ASSERT_FALSE(SourceDir().empty());
  CopyExamples(dir.path);

  // Open SUMA: not yet assembled, so into the editor.
  OpenEditor("SUMA");
  ASSERT_TRUE(Row(2, "│; SUMA.TRK - suma de dos números: R := X + Y")) << e2e::ScreenText(s);

  // F3 assembles; Esc closes the box, Esc leaves, n keeps the file as it is.
  Press(e2e::Key::F3);
  ASSERT_TRUE(Row(11, " Ensamblado correcto. <ESC> para volver a editar. ")) << e2e::ScreenText(s);
  EXPECT_TRUE(fs::exists(dir.path / "SUMA.OBJ"));
  EXPECT_TRUE(fs::exists(dir.path / "SUMA.LNK"));
  Press(e2e::Key::Esc);
  ASSERT_TRUE(e2e::WaitFor(s, [&] { return e2e::RowText(s, 11).find("Ensamblado") == std::string::npos; }));
  Press(e2e::Key::Esc);
  ASSERT_TRUE(Row(14, "¿ Salvar el archivo. ? (s/n)")) << e2e::ScreenText(s);
  Type("n");

  // The simulator screen, exactly as the README shows it.
  ASSERT_TRUE(Row(25, "Programa : SUMA.TRK")) << e2e::ScreenText(s);
  ASSERT_TRUE(Row(7, "[  0]│1004│LD /4   │        LD   /X")) << e2e::ScreenText(s);
  ASSERT_TRUE(Registers("   0 0000", "   0 0000"));
  ASSERT_TRUE(e2e::WaitForKeysRead(s));
  const std::vector<std::string> capture = ReadmeCapture();
  ASSERT_EQ(capture.size(), 25u) << "the README's capture of the main screen";
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(RightTrimmed(e2e::RowText(s, row)), capture[row - 1]) << "row " << row;
  }

  // J runs to HALT: 25 + 17 in A and in R (address 6).
  Type("J");
  ASSERT_TRUE(Row(2, "EJECUTADA UNA INSTRUCCION HALT")) << e2e::ScreenText(s);
  ASSERT_TRUE(Row(3, "TARKINO  SE HA DETENIDO"));
  ASSERT_TRUE(Registers("   0 0000", "  42 0052")) << e2e::RowText(s, 23);
  EXPECT_NE(e2e::RowText(s, 14).find("[  6]│   42 0052"), std::string::npos) << e2e::RowText(s, 14);
  // A halted machine takes no further step.
  ASSERT_TRUE(e2e::WaitForKeysRead(s));
  Type("A");
  ASSERT_TRUE(e2e::WaitForKeysRead(s));
  EXPECT_NE(e2e::RowText(s, 23).find("A :   42 0052"), std::string::npos);

  // O and SUMA again: a fresh load.
  Type("O");
  Open("SUMA");
  ASSERT_TRUE(Registers("   0 0000", "   0 0000")) << e2e::ScreenText(s);
  ASSERT_TRUE(Row(7, "[  0]│1004│LD /4"));

  // A: one step, LD /X.
  Type("A");
  ASSERT_TRUE(Registers("   1 0001", "  25 0031")) << e2e::RowText(s, 23);
  ASSERT_TRUE(Row(7, "[  1]│2005│ADD /5"));

  // R: ADD /Y, replayed on the data path drawing; Enter after each phase.
  Type("R");
  ASSERT_TRUE(Row(25, "ESTADO : Antes ejecución.")) << e2e::ScreenText(s);
  for (const char* phase : {"Fin ciclo Io", "Fin ciclo I1", "Fin ciclo Oo", "Fin ciclo O1"}) {
    Press(e2e::Key::Enter);
    ASSERT_TRUE(e2e::WaitFor(s, [&] {
      const std::string row = e2e::RowText(s, 25);
      return row.find(std::string("ESTADO : ") + phase) != std::string::npos &&
             row.find("INSTRUCCION : ADD") != std::string::npos;
    })) << phase << "\n" << e2e::ScreenText(s);
  }
  Press(e2e::Key::Enter);
  ASSERT_TRUE(Row(25, "Programa : SUMA.TRK")) << e2e::ScreenText(s);
  ASSERT_TRUE(Registers("   2 0002", "  42 0052")) << e2e::RowText(s, 23);
  ASSERT_TRUE(Row(7, "[  2]│0006│ST /6"));

  // S leaves.
  Type("S");
  ASSERT_TRUE(e2e::WaitForExit(s));
  EXPECT_EQ(e2e::ExitCode(s), 0);
  EXPECT_EQ(testing_support::ReadBytes(dir.path / "SUMA.TRK"),
            testing_support::ReadBytes(SourceDir() / "examples" / "SUMA.TRK"))
      << "the walkthrough saves nothing";
}

// The README's next step: the example with errors, its list, and back to the editor.
TEST_F(Walkthrough, ErrorExampleShowsItsErrorList) {
  ASSERT_FALSE(SourceDir().empty());
  CopyExamples(dir.path);
  OpenEditor("ERRORES");
  ASSERT_TRUE(Row(2, "│; ERRORES.TRK")) << e2e::ScreenText(s);
  Press(e2e::Key::F3);
  ASSERT_TRUE(Row(1, "E R R O R E S    D E T E C T A D O S   E N   :  ERRORES.TRK")) << e2e::ScreenText(s);
  const char* lines[] = {
      "*** ERROR *** en linea nº 3 : Código de operación incorrecto.",
      "*** ERROR *** en linea nº 4 : Carácter extraño.",
      "*** ERROR *** en linea nº 5 : Número demasiado grande.",
      "*** ERROR *** en linea nº 6 : Constante simbólica demasiado larga.",
      "*** ERROR *** en linea nº 7 : Campo de dirección incorrecto.",
      "*** ERROR *** en linea nº 8 : Falta la directiva END.",
  };
  ASSERT_TRUE(Row(11, "   Pulse <RC> para ir al Editor.")) << e2e::ScreenText(s);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(e2e::RowText(s, 3 + i).rfind(lines[i], 0), 0u) << e2e::RowText(s, 3 + i);
  EXPECT_FALSE(fs::exists(dir.path / "ERRORES.OBJ"));
  EXPECT_FALSE(fs::exists(dir.path / "ERRORES.LNK"));
  Press(e2e::Key::Enter);
  ASSERT_TRUE(Row(2, "│; ERRORES.TRK")) << e2e::ScreenText(s);
  // The cursor is on the first error's line, whose error the legend names.
  ASSERT_TRUE(Row(4, "►        SUB  /Y")) << e2e::ScreenText(s);
  ASSERT_TRUE(Row(25, "Código de operación incorrecto: SUB")) << e2e::RowText(s, 25);

  // Leaving: still not assembled, so the question comes back; n, n ends the program.
  Press(e2e::Key::Esc);
  ASSERT_TRUE(Row(14, "¿ Salvar el archivo. ? (s/n)")) << e2e::ScreenText(s);
  Type("n");
  ASSERT_TRUE(Row(13, "Programa no ensamblado.")) << e2e::ScreenText(s);
  Type("n");
  ASSERT_TRUE(Row(13, "¿ Desea cargar otro programa (s/n)?")) << e2e::ScreenText(s);
  Type("n");
  ASSERT_TRUE(e2e::WaitForExit(s));
  EXPECT_EQ(e2e::ExitCode(s), 0);
}

// ---- a program in a folder that nobody, root included, may write ----

// How a folder is made read-only for this process and its children.
enum class ReadOnlyWay { PermissionBits, ReadOnlyMount, OtherUser, Immutable, None };

bool Succeeds(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

class ReadOnlyFolder : public Walkthrough {
 protected:
  testing_support::ScratchDir tools;  // outside the read-only folder
  ReadOnlyWay way = ReadOnlyWay::None;
  std::string why;

  void TearDown() override {
    if (way == ReadOnlyWay::Immutable) Succeeds("chattr -R -i " + Quoted(dir.path));
    if (way == ReadOnlyWay::PermissionBits || way == ReadOnlyWay::OtherUser) {
      fs::permissions(dir.path, fs::perms::owner_all, fs::perm_options::add);
    }
  }

  // Makes `dir` read-only; returns the program to start (a wrapper that mounts or changes the
  // user), or "".
  std::string MakeReadOnly() {
    if (geteuid() != 0) {
      fs::permissions(dir.path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
      way = ReadOnlyWay::PermissionBits;
      return "";
    }
    // Root writes through permission bits: a read-only bind mount of the folder over itself,
    // in a mount namespace of the program's own, holds for root too.
    const fs::path probe = tools.path / "probe";
    fs::create_directory(probe);
    if (Succeeds("unshare -m sh -c " +
                 Quoted("mount --bind -o ro " + probe.string() + " " + probe.string() + " && ! touch " +
                        probe.string() + "/x"))) {
      const fs::path wrapper = tools.path / "tarkino-ro";
      std::ofstream(wrapper) << "#!/bin/sh\n"
                             << "exec unshare -m sh -c 'mount --bind -o ro \"$0\" \"$0\" && cd \"$0\" && exec \"$1\"' "
                             << Quoted(dir.path) << " " << Quoted(TARKINO_PROGRAM) << "\n";
      fs::permissions(wrapper, fs::perms::owner_all);
      way = ReadOnlyWay::ReadOnlyMount;
      return wrapper.string();
    }
    why = "unshare -m with a read-only bind mount is not allowed here";
    // Without mounts, root can still give the program up to an ordinary user, for whom the
    // permission bits hold: the students' own case.
    const std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(tools.path, readOnly | fs::perms::owner_write);
    fs::permissions(probe, readOnly);
    if (Succeeds(nobody + "sh -c " + Quoted("test -x " + std::string(TARKINO_PROGRAM) + " && ! touch " +
                                            probe.string() + "/x"))) {
      for (const auto& entry : fs::directory_iterator(dir.path)) {
        fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
      }
      fs::permissions(dir.path, readOnly);
      const fs::path wrapper = tools.path / "tarkino-nobody";
      std::ofstream(wrapper) << "#!/bin/sh\nexec " << nobody << Quoted(TARKINO_PROGRAM) << "\n";
      fs::permissions(wrapper, readOnly | fs::perms::owner_write);
      way = ReadOnlyWay::OtherUser;
      return wrapper.string();
    }
    why += ", setpriv cannot run the program as user 65534";
    if (Succeeds("chattr +i " + Quoted(probe)) && !Succeeds("touch " + Quoted(probe / "x"))) {
      Succeeds("chattr -i " + Quoted(probe));
      if (Succeeds("chattr -R +i " + Quoted(dir.path))) {
        way = ReadOnlyWay::Immutable;
        return "";
      }
    }
    Succeeds("chattr -i " + Quoted(probe));
    why += ", and the file system of " + dir.path.string() + " takes no immutable flag (chattr +i)";
    return "";
  }
};

// The examples, assembled and then made read-only: SUMA runs; in the editor a save is refused
// with the access-denied box, and the text stays as it was, still being edited.
TEST_F(ReadOnlyFolder, CanBeSimulatedAndRefusesSavesKeepingTheText) {
  ASSERT_FALSE(SourceDir().empty());
  CopyExamples(dir.path);
  ASSERT_EQ(std::system(("cd " + Quoted(dir.path) + " && " + Quoted(TARKINO_ASM_PROGRAM) + " SUMA >/dev/null").c_str()), 0);
  const std::string original = testing_support::ReadBytes(dir.path / "SUMA.TRK");
  const std::string program = MakeReadOnly();
  if (way == ReadOnlyWay::None) GTEST_SKIP() << "cannot make a folder read-only for root: " << why;

  Start(program);
  Open("SUMA");
  ASSERT_TRUE(Row(25, "Programa : SUMA.TRK")) << e2e::ScreenText(s);
  Type("J");
  ASSERT_TRUE(Row(2, "EJECUTADA UNA INSTRUCCION HALT")) << e2e::ScreenText(s);
  ASSERT_TRUE(Registers("   0 0000", "  42 0052"));

  Type("E");
  ASSERT_TRUE(Row(2, "│; SUMA.TRK - suma de dos números")) << e2e::ScreenText(s);
  // An unchanged text has nothing to write: F2 leaves the file, and the folder, alone.
  Press(e2e::Key::F2);
  ASSERT_TRUE(e2e::WaitForKeysRead(s));
  EXPECT_EQ(e2e::ScreenText(s).find("*** ERROR"), std::string::npos) << e2e::ScreenText(s);
  Type("x");
  ASSERT_TRUE(Row(2, "│x; SUMA.TRK - suma de dos números")) << e2e::ScreenText(s);
  Press(e2e::Key::F2);
  ASSERT_TRUE(Row(13, "│ *** ERROR *** : Acceso a fichero denegado. ")) << e2e::ScreenText(s);
  ASSERT_TRUE(Row(14, "│ No se ha salvado el archivo. El texto sigue en el editor. │")) << e2e::ScreenText(s);
  Type("k");  // closes the box
  ASSERT_TRUE(e2e::WaitFor(s, [&] { return e2e::RowText(s, 13).find("*** ERROR") == std::string::npos; }))
      << e2e::ScreenText(s);
  EXPECT_NE(e2e::RowText(s, 4).find("│        LD   /X"), std::string::npos) << e2e::ScreenText(s);

  // F3 saves first: refused the same way, and nothing is assembled.
  Press(e2e::Key::F3);
  ASSERT_TRUE(Row(13, "│ *** ERROR *** : Acceso a fichero denegado. ")) << e2e::ScreenText(s);
  Type("k");
  ASSERT_TRUE(e2e::WaitFor(s, [&] { return e2e::RowText(s, 13).find("*** ERROR") == std::string::npos; }));
  ASSERT_TRUE(Row(2, "│x; SUMA.TRK"));

  // Leaving without saving: the old assembly is simulated again.
  Press(e2e::Key::Esc);
  ASSERT_TRUE(Row(14, "¿ Salvar el archivo. ? (s/n)")) << e2e::ScreenText(s);
  Type("n");
  ASSERT_TRUE(Row(25, "Programa : SUMA.TRK")) << e2e::ScreenText(s);
  ASSERT_TRUE(Registers("   0 0000", "   0 0000"));
  Type("S");
  ASSERT_TRUE(e2e::WaitForExit(s));
  EXPECT_EQ(e2e::ExitCode(s), 0);
  EXPECT_EQ(testing_support::ReadBytes(dir.path / "SUMA.TRK"), original);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path)) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names.size(), 8u) << "the six examples and SUMA's two files, nothing more";
}

// ---- the command line ----

struct Outcome {
  int exitCode = -1;
  std::string out, err;
};

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  return text;
}

// Runs the program with its input from /dev/null and its output into pipes: no terminal.
Outcome RunWithArguments(const std::vector<std::string>& arguments) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  std::vector<std::string> args = {"tarkino"};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, TARKINO_PROGRAM, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  Outcome o;
  if (spawned == 0) {
    o.out = ReadAll(out[0]);  // the texts are far below a pipe's capacity
    o.err = ReadAll(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  close(out[0]);
  close(err[0]);
  return o;
}

constexpr const char* kUsageLine = "uso: tarkino [--help | --version]\n";

TEST(CommandLine, VersionAndHelpPrintAndEndWithZero) {
  const Outcome version = RunWithArguments({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "tarkino " TARKINO_VERSION "\n");
  EXPECT_EQ(version.err, "");

  const Outcome help = RunWithArguments({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out.rfind(kUsageLine, 0), 0u) << help.out;
  for (const char* text : {"--help", "--version", "NOMBRE.TRK", "80 columnas y 25 filas", "man tarkino"}) {
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  }
  EXPECT_EQ(help.err, "");
}

struct OtherArguments {
  const char* name;
  std::vector<std::string> arguments;
};

void PrintTo(const OtherArguments& c, std::ostream* os) { *os << c.name; }

class CommandLineUsage : public ::testing::TestWithParam<OtherArguments> {};

TEST_P(CommandLineUsage, IsAUsageErrorWithTwo) {
  const Outcome o = RunWithArguments(GetParam().arguments);
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, kUsageLine) << "the argument is not echoed";
}

INSTANTIATE_TEST_SUITE_P(
    AnyOtherArgument, CommandLineUsage,
    ::testing::Values(OtherArguments{"short help", {"-h"}}, OtherArguments{"short version", {"-V"}},
                      OtherArguments{"version with an accent", {"--versión"}},
                      OtherArguments{"a program name", {"SUMA"}}, OtherArguments{"an empty argument", {""}},
                      OtherArguments{"help and version", {"--help", "--version"}},
                      OtherArguments{"version and more", {"--version", "x"}},
                      OtherArguments{"an escape sequence", {"\x1b[2J"}}),
    testing_support::NameOfCase());

}  // namespace
