// The real program on a pseudo-terminal, from the outside: ended by signals in the simulator
// and in the editor with unsaved changes (the terminal's modes and screen come back, checked
// by a shell that restores nothing itself, and the unsaved text reaches NAME.SAV); hang-up
// after hang-up, each keeping its text under the next free rescue name; resized
// to every size from 1 x 1 to 200 x 60 and back; and every byte a source file can hold shown
// in the editor, the EJECUCION panel and the error list reaching the terminal only as glyphs.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "assembler/assembler.h"
#include "tests/assembler/assemble_files.h"
#include "platform/model/cp437.h"
#include "tests/e2e/pty_harness.h"
#include "tests/platform/test_dir.h"

namespace {

namespace fs = std::filesystem;

std::string CrLf(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

const std::vector<std::string> kProgram = {"; prueba", "        LD   /X", "        HALT", "X       DATA 21",
                                           "        END"};

// The program's process when the session runs a shell that started it.
pid_t ChildOf(pid_t parent) {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return -1;
  pid_t found = -1;
  while (dirent* d = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(d->d_name));
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(d->d_name) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent) found = pid;
  }
  closedir(proc);
  return found;
}

class ProgramOnTerminal : public ::testing::Test {
 protected:
  testing_support::ScratchDir dir;
  e2e::Session s;

  std::string File(const std::string& name) { return testing_support::ReadBytes(dir.path / name); }
  bool Exists(const std::string& name) { return fs::exists(dir.path / name); }
  bool Row(int row, const std::string& text) { return e2e::WaitForText(s, row, text); }

  void WriteSource(const std::vector<std::string>& lines, bool assembled) {
    testing_support::WriteBytes(dir.path / "P.TRK", CrLf(lines));
    if (assembled) {
      assembler::Assembly assembly;
      ASSERT_EQ(assembler_check::AssembleFiles((dir.path / "P").string(), assembly), 0);
      ASSERT_TRUE(assembly.Errors.empty());
    }
  }

  // The start: in the test's folder, or (after UnderShell) under a shell that notes the
  // terminal's modes before and after the program, and does nothing to the terminal itself.
  e2e::StartOptions options;
  void UnderShell() {
    const fs::path script = dir.path / "run.sh";
    testing_support::WriteBytes(script,
                                "#!/bin/sh\n"
                                "stty -a > modes-before.txt\n"
                                "\"$TARKINO_UNDER_TEST\"\n"
                                "echo $? > status.txt\n"
                                "stty -a > modes-after.txt\n");
    chmod(script.c_str(), 0755);
    underShell = true;
    options.program = script.string();
    options.extraEnv = {std::string("TARKINO_UNDER_TEST=") + TARKINO_PROGRAM_UNDER_TEST};
  }

  // From the start to the simulator's menu of the assembled P.
  void EnterSimulator() {
    options.workDir = dir.path.string();
    ASSERT_TRUE(e2e::Start(s, options));
    ASSERT_TRUE(Row(11, "BIENVENIDO")) << e2e::ScreenText(s);
    e2e::SendKey(s, e2e::Key::Enter);
    ASSERT_TRUE(Row(13, "Nombre del fichero fuente (.TRK) :")) << e2e::ScreenText(s);
    e2e::SendText(s, "P");
    e2e::SendKey(s, e2e::Key::Enter);
    ASSERT_TRUE(Row(25, "P.TRK")) << e2e::ScreenText(s);
    if (!underShell) {
      ASSERT_TRUE(e2e::WaitForKeysRead(s));
    }
  }

  // From the start to the editor on the unassembled P.
  void EnterEditor() {
    options.workDir = dir.path.string();
    const e2e::Walked w = e2e::OpenEditor(s, e2e::UnassembledProgram("P", options));
    ASSERT_TRUE(w) << w.failure;
    ASSERT_TRUE(Row(25, "Lin.   1")) << e2e::ScreenText(s);
    if (!underShell) {
      ASSERT_TRUE(e2e::WaitForKeysRead(s));
    }
  }

  // The key-read wait watches the session's own process, which is then the shell.
  bool underShell = false;
};

// ---- signals ----

struct SignalCase {
  const char* name;
  int signal;
  bool inEditor;
};
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

std::vector<SignalCase> SignalCases() {
  std::vector<SignalCase> cases;
  // Every kind of ending: from outside (the first ones), a crash, and the other signals
  // whose default action ends a process.
  const std::pair<const char*, int> signals[] = {
      {"SIGHUP", SIGHUP},   {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT},   {"SIGQUIT", SIGQUIT},
      {"SIGSEGV", SIGSEGV}, {"SIGABRT", SIGABRT}, {"SIGTRAP", SIGTRAP}, {"SIGUSR1", SIGUSR1},
      {"SIGPIPE", SIGPIPE}, {"SIGALRM", SIGALRM}, {"SIGRTMIN3", SIGRTMIN + 3}};
  for (bool editor : {false, true}) {
    for (const auto& [name, sig] : signals) cases.push_back({name, sig, editor});
  }
  return cases;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

class EndedBySignal : public ProgramOnTerminal, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(EndedBySignal, TerminalModesAndScreenComeBackAndUnsavedTextIsRescued) {
  const SignalCase& c = GetParam();
  WriteSource(kProgram, !c.inEditor);
  UnderShell();
  if (c.inEditor) {
    EnterEditor();
    e2e::SendText(s, "; sin salvar");
    ASSERT_TRUE(Row(2, "│; sin salvar; prueba")) << e2e::ScreenText(s);
    ASSERT_TRUE(Row(25, "Col. 13")) << e2e::ScreenText(s);
  } else {
    EnterSimulator();
  }
  ASSERT_TRUE(s.screen.altScreen) << "the program runs on the alternate screen";
  const pid_t program = ChildOf(s.pid);
  ASSERT_GT(program, 0);
  ASSERT_EQ(kill(program, c.signal), 0);
  ASSERT_TRUE(e2e::WaitForExit(s)) << e2e::ScreenText(s);
  EXPECT_EQ(e2e::ExitCode(s), 0) << "the shell went on after the program";

  // The shell's view: the same modes after as before, and the program ended by a signal.
  ASSERT_TRUE(Exists("modes-after.txt"));
  EXPECT_EQ(File("modes-after.txt"), File("modes-before.txt"));
  const int status = std::atoi(File("status.txt").c_str());
  if (kSanitized && (c.signal == SIGSEGV || c.signal == SIGABRT)) {
    // The sanitizer's own crash report comes last and ends the program its way.
    EXPECT_NE(status, 0) << "the program did not fail";
  } else {
    EXPECT_GT(status, 128) << "the program did not end by the signal";
  }
  // The terminal's view: main screen, cursor shown, cursor keys in their normal form.
  EXPECT_FALSE(s.screen.altScreen) << "still on the alternate screen";
  EXPECT_TRUE(s.screen.cursorVisible) << "cursor left hidden";
  EXPECT_EQ(e2e::KeyBytes(s, e2e::Key::Up), "\x1b[A") << "cursor keys left in application mode";

  if (c.inEditor) {
    ASSERT_TRUE(Exists("P.SAV")) << "the unsaved text was not rescued";
    std::vector<std::string> rescued = kProgram;
    rescued[0] = "; sin salvar" + rescued[0];
    EXPECT_EQ(File("P.SAV"), CrLf(rescued));
    EXPECT_EQ(File("P.TRK"), CrLf(kProgram)) << "the source itself is untouched";
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, EndedBySignal, ::testing::ValuesIn(SignalCases()), [](const auto& info) {
  return std::string(info.param.inEditor ? "Editor_" : "Simulator_") + info.param.name;
});

// ---- resizes ----

class Resized : public ProgramOnTerminal, public ::testing::WithParamInterface<bool> {};

// Every width and height from the smallest to 200 x 60, each then made sure to be taken in
// (a key the screen ignores, read after the resize): nothing crashes, a small terminal shows
// the notice from its first cell, a large one the page at its top left, and 80 x 25 brings
// back exactly the screen of before.
TEST_P(Resized, EverySizeFromOneByOneTo200By60AndBackExactly) {
  const bool editor = GetParam();
  WriteSource(kProgram, !editor);
  if (editor) {
    EnterEditor();
  } else {
    EnterSimulator();
  }
  const std::vector<e2e::Cell> before = e2e::ScreenCells(s.screen);
  const int widths[] = {1, 2, 3, 10, 40, 79, 80, 81, 132, 200};
  const int heights[] = {1, 2, 3, 10, 24, 25, 26, 40, 60};
  int tried = 0;
  for (int w : widths) {
    for (int h : heights) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
      e2e::Resize(s, w, h);
      e2e::SendBytes(s, editor ? "\x01" : "x");
      ASSERT_TRUE(e2e::WaitForKeysRead(s)) << e2e::ScreenText(s);
      ASSERT_FALSE(s.exited) << "the program ended";
      ++tried;
      if (w >= 80 && h >= 25) {
        ASSERT_TRUE(e2e::WaitFor(s, [&] {
          for (int r = 1; r <= 25; ++r)
            for (int col = 1; col <= 80; ++col)
              if (!(e2e::CellAt(s, col, r) == before[static_cast<size_t>((r - 1) * 80 + col - 1)])) return false;
          return true;
        })) << e2e::ScreenText(s);
      } else {
        ASSERT_TRUE(e2e::WaitFor(s, [&] { return e2e::CellAt(s, 1, 1).text == "T"; })) << e2e::ScreenText(s);
      }
    }
  }
  e2e::Resize(s, 80, 25);
  ASSERT_TRUE(e2e::WaitFor(s, [&] { return e2e::ScreenCells(s.screen) == before; })) << e2e::ScreenText(s);
  std::cout << "resizes tried: " << tried << " sizes, then 80x25 exactly as before\n";
  if (editor) {
    e2e::SendKey(s, e2e::Key::Esc);
    ASSERT_TRUE(Row(14, "¿ Salvar el archivo. ? (s/n)")) << e2e::ScreenText(s);
    e2e::SendText(s, "n");
    ASSERT_TRUE(Row(13, "Programa no ensamblado.")) << e2e::ScreenText(s);
    e2e::SendText(s, "n");
    ASSERT_TRUE(Row(13, "¿ Desea cargar otro programa (s/n)?")) << e2e::ScreenText(s);
    e2e::SendText(s, "n");
  } else {
    e2e::SendText(s, "S");
  }
  ASSERT_TRUE(e2e::WaitForExit(s)) << e2e::ScreenText(s);
  EXPECT_EQ(e2e::ExitCode(s), 0);
}

INSTANTIATE_TEST_SUITE_P(Screens, Resized, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Editor" : "Simulator"); });

// ---- what reaches the terminal ----

// Every byte a line can hold: all but LF, CR (they end a line) and Ctrl-Z (it ends the text).
// (A TAB is no byte of a loaded line: it loads as blanks.)
std::string EveryLineByte() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) {
    if (b != '\n' && b != '\r' && b != 0x1A && b != '\t') bytes += static_cast<char>(b);
  }
  return bytes;
}

// What the program wrote, other than well-formed escape sequences, UTF-8 characters and the
// cursor movements CR, LF, BS and TAB (with SO and SI, which some terminal types use to reset
// attributes): anything else came from somewhere it should not have.
std::string StrayBytes(const std::string& out) {
  std::string stray;
  auto note = [&](size_t at, const std::string& what) {
    if (stray.size() < 400) stray += what + " at " + std::to_string(at) + "; ";
  };
  for (size_t i = 0; i < out.size(); ++i) {
    const auto b = static_cast<unsigned char>(out[i]);
    if (b == 0x1B) {
      if (i + 1 >= out.size()) break;
      const auto kind = static_cast<unsigned char>(out[++i]);
      if (kind == '[') {
        while (i + 1 < out.size() && out[i + 1] >= 0x20 && out[i + 1] <= 0x3F) ++i;
        if (i + 1 >= out.size() || out[i + 1] < 0x40 || out[i + 1] > 0x7E) {
          note(i, "unfinished control sequence");
          continue;
        }
        ++i;
      } else if (kind == ']' || kind == '_' || kind == 'P') {
        // OSC, APC (the graphics query at start) and DCS strings, to BEL or ESC \.
        while (i + 1 < out.size() && out[i + 1] != '\a' && out[i + 1] != 0x1B) ++i;
        ++i;
        if (i < out.size() && out[i] == 0x1B) ++i;  // ESC \ ends it
      } else if (kind == '(' || kind == ')') {
        ++i;
      } else if (!(kind == '=' || kind == '>' || kind == '7' || kind == '8' || kind == 'M' || kind == 'c')) {
        note(i, "ESC followed by " + std::to_string(kind));
      }
      continue;
    }
    if (b >= 0x80) {
      int more = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
      if (more < 0) {
        note(i, "raw byte " + std::to_string(b));
        continue;
      }
      for (; more > 0; --more) {
        if (i + 1 >= out.size() || (static_cast<unsigned char>(out[i + 1]) & 0xC0) != 0x80) {
          note(i, "broken UTF-8");
          break;
        }
        ++i;
      }
      continue;
    }
    const bool movement = b == '\r' || b == '\n' || b == '\b' || b == '\t' || b == 0x0E || b == 0x0F;
    if ((b < 0x20 && !movement) || b == 0x7F) note(i, "control byte " + std::to_string(b));
  }
  return stray;
}

TEST(StrayBytesCheck, TellsRawBytesFromTheBackendsOwn) {
  const struct {
    std::string out;
    bool clean;
  } cases[] = {
      {"\x1b[?1049h\x1b[1;1H\x1b[0;1;37mHola \xe2\x94\x8c\r\n\x1b(B\x1b)0\x0f\x1b=\x1b>", true},
      {"abc\x07", false},
      {"\x1b\x1c", false},
      {"\x1b[12\x01m", false},
      {"\x85", false},
      {std::string("a\0b", 3), false},
      {"\x7f", false},
  };
  for (const auto& c : cases) EXPECT_EQ(StrayBytes(c.out).empty(), c.clean) << c.out;
}

std::string Glyphs(const std::string& cp437) { return platform::Utf8FromCp437(cp437); }

// A text with control bytes opens with the editor's box that says they are kept; a key
// (Home, which types nothing) closes it.
void CloseLoadNotice(e2e::Session& s) {
  const auto shown = [&] { return e2e::ScreenText(s).find("Pulse una tecla para continuar.") != std::string::npos; };
  ASSERT_TRUE(e2e::WaitFor(s, shown)) << e2e::ScreenText(s);
  e2e::SendKey(s, e2e::Key::Home);
  ASSERT_TRUE(e2e::WaitFor(s, [&] { return !shown(); })) << e2e::ScreenText(s);
}

TEST_F(ProgramOnTerminal, EveryByteOfASourceLineInTheSimulatorAndTheEditor) {
  const std::string bytes = EveryLineByte();
  // The EJECUCION panel shows 39 characters of each line that holds a word: the bytes go
  // into the comments of DATA lines, 23 a line after the 16 of "        DATA 1 ;".
  std::vector<std::string> program;
  std::vector<std::string> comments;
  for (size_t i = 0; i < bytes.size(); i += 23) {
    comments.push_back(bytes.substr(i, 23));
    program.push_back("        DATA 1 ;" + comments.back());
  }
  program.push_back("        END");
  ASSERT_LE(comments.size(), 15u) << "all must fit in the panel";

  // Simulator first: the panel of the assembled program.
  WriteSource(program, true);
  EnterSimulator();
  for (size_t k = 0; k < comments.size(); ++k) {
    const int row = 7 + static_cast<int>(k);
    const std::string want = Glyphs("        DATA 1 ;" + comments[k]);
    EXPECT_NE(e2e::RowText(s, row).find(want), std::string::npos) << "row " << row << ": " << e2e::RowText(s, row);
  }
  // Then E: the editor on the same text, and F3 on a text of nothing but those bytes.
  e2e::SendText(s, "E");
  ASSERT_TRUE(Row(25, "Lin.   1")) << e2e::ScreenText(s);
  CloseLoadNotice(s);
  ASSERT_TRUE(e2e::WaitForKeysRead(s));
  for (size_t k = 0; k < comments.size(); ++k) {
    const std::string line = Glyphs("        DATA 1 ;" + comments[k]);
    EXPECT_EQ(e2e::RowText(s, 2 + static_cast<int>(k)), "│" + line + std::string(77 - 16 - comments[k].size(), ' ') + "│ ");
  }
  EXPECT_EQ(StrayBytes(s.output), "") << "in the simulator and the editor";
  e2e::SendKey(s, e2e::Key::Esc);
  ASSERT_TRUE(Row(14, "¿ Salvar el archivo. ? (s/n)")) << e2e::ScreenText(s);
  e2e::SendText(s, "n");
  ASSERT_TRUE(Row(25, "P.TRK")) << e2e::ScreenText(s);
  ASSERT_TRUE(e2e::WaitForKeysRead(s));
  e2e::SendText(s, "S");
  ASSERT_TRUE(e2e::WaitForExit(s));
  EXPECT_EQ(e2e::ExitCode(s), 0);
  EXPECT_EQ(StrayBytes(s.output), "");
}

// A text of the bytes alone, 77 a line: the editor shows each as its glyph; assembled, its
// lines are errors, and the error list shows their numbers and messages, nothing of the text.
TEST_F(ProgramOnTerminal, EveryByteOfASourceLineInTheEditorAndTheErrorList) {
  const std::string bytes = EveryLineByte();
  std::vector<std::string> editorLines;
  for (size_t i = 0; i < bytes.size(); i += 77) editorLines.push_back(bytes.substr(i, 77));
  testing_support::WriteBytes(dir.path / "P.TRK", CrLf(editorLines));
  EnterEditor();
  CloseLoadNotice(s);
  for (size_t k = 0; k < editorLines.size(); ++k) {
    std::string line = Glyphs(editorLines[k]);
    const size_t cells = editorLines[k].size();
    EXPECT_EQ(e2e::RowText(s, 2 + static_cast<int>(k)), "│" + line + std::string(77 - cells, ' ') + "│ ")
        << "line " << k + 1;
  }
  e2e::SendKey(s, e2e::Key::F3);
  ASSERT_TRUE(Row(1, "E R R O R E S")) << e2e::ScreenText(s);
  ASSERT_TRUE(Row(3, "*** ERROR *** en linea nº 1 :")) << e2e::ScreenText(s);
  EXPECT_EQ(StrayBytes(s.output), "") << "in the editor and the error list";
  e2e::SendKey(s, e2e::Key::Enter);
  ASSERT_TRUE(Row(25, "Lin.   1")) << e2e::ScreenText(s);
  e2e::SendKey(s, e2e::Key::Esc);
  ASSERT_TRUE(Row(14, "¿ Salvar el archivo. ? (s/n)")) << e2e::ScreenText(s);
  e2e::SendText(s, "n");
  ASSERT_TRUE(Row(13, "Programa no ensamblado.")) << e2e::ScreenText(s);
  e2e::SendText(s, "n");
  ASSERT_TRUE(Row(13, "¿ Desea cargar otro programa (s/n)?")) << e2e::ScreenText(s);
  e2e::SendText(s, "n");
  ASSERT_TRUE(e2e::WaitForExit(s));
  EXPECT_EQ(e2e::ExitCode(s), 0);
  EXPECT_EQ(StrayBytes(s.output), "");
}

}  // namespace
