// What the editor's screen tests share: a scratch folder as the current directory, a clean
// program state, and a headless console that keeps a picture of the screen at every key read.
#pragma once

#include <cctype>
#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "assembler/assembler.h"
#include "editor/editor.h"
#include "platform/model/console.h"
#include "platform/system/rescue.h"
#include "platform/model/cp437.h"
#include "tests/doubles/fault_plan.h"
#include "platform/system/files.h"
#include "tests/doubles/headless.h"
#include "platform/system/process.h"
#include "program/program_name.h"
#include "tests/platform/test_dir.h"

namespace editor_test {

// The screen as the user saw it when the program waited.
struct Picture {
  std::array<std::string, platform::kRows + 1> rows;  // 1..25, code page 437
  std::array<uint8_t, platform::kPageBytes> page{};
  int cursorColumn = 0, cursorRow = 0;
  bool fromKeyTest = false;  // taken when the program looked at the keyboard without reading

  std::string Row(int row) const { return platform::Utf8FromCp437(rows[static_cast<size_t>(row)]); }
  std::string Cells(int column, int row, int count) const {
    return platform::Utf8FromCp437(
        rows[static_cast<size_t>(row)].substr(static_cast<size_t>(column - 1), static_cast<size_t>(count)));
  }
  uint8_t Attr(int column, int row) const {
    return page[static_cast<size_t>(((row - 1) * platform::kColumns + (column - 1)) * 2 + 1)];
  }
};

inline std::vector<Picture>& Pictures() {
  static std::vector<Picture> pictures;
  return pictures;
}

inline Picture TakePicture(bool fromKeyTest) {
  Picture p;
  for (int r = 1; r <= platform::kRows; ++r) p.rows[static_cast<size_t>(r)] = platform::RowBytes(r);
  platform::ReadPage(p.page);
  p.cursorColumn = platform::Console().cursorColumn;
  p.cursorRow = platform::Console().cursorRow;
  p.fromKeyTest = fromKeyTest;
  return p;
}

// The headless backend, with a picture before every key read and every key test.
inline void UseRecordingConsole() {
  platform::UseHeadless();
  Pictures().clear();
  platform::ConsoleBackend b = platform::HeadlessBackend();
  static platform::ConsoleBackend headless;
  headless = b;
  b.readKey = +[]() -> uint8_t {
    Pictures().push_back(TakePicture(false));
    return headless.readKey();
  };
  b.keyPressed = +[]() -> bool {
    Pictures().push_back(TakePicture(true));
    return headless.keyPressed();
  };
  platform::SetConsoleBackend(b);
}

// Pictures taken at key reads (two for an extended key) whose row shows `text`.
inline int CountShowing(int row, const std::string& text) {
  int n = 0;
  for (const Picture& p : Pictures()) {
    if (!p.fromKeyTest && p.Row(row).find(text) != std::string::npos) ++n;
  }
  return n;
}

// The pictures taken at key reads only.
inline std::vector<Picture> KeyReads() {
  std::vector<Picture> reads;
  for (const Picture& p : Pictures()) {
    if (!p.fromKeyTest) reads.push_back(p);
  }
  return reads;
}

inline std::string F(uint8_t scan) { return platform::ExtendedKey(scan); }
inline const std::string kF1 = F(platform::scan::kF1);
inline const std::string kF2 = F(platform::scan::kF2);
inline const std::string kF3 = F(platform::scan::kF3);
inline const std::string kEsc = "\x1B";

inline std::string CrLf(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

// Everything in the folder other than the given names: a save must leave no stray file.
inline std::vector<std::string> OtherFiles(const std::filesystem::path& dir,
                                           const std::vector<std::string>& expected) {
  std::vector<std::string> others;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    bool known = false;
    for (const std::string& e : expected) known = known || e == name;
    // A no to the save question over changes keeps them as a rescue: a copy, not a stray.
    const size_t dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
    known = known || ext == ".SAV" || (ext.size() == 4 && ext[1] == 'S' && std::isdigit(static_cast<unsigned char>(ext[3])));
    if (!known) others.push_back(name);
  }
  return others;
}

// The program the editor of each test edits.
inline program::Program gProgram;

class EditorFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    previousDir = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
    platform::ResetConsole();
    UseRecordingConsole();
    platform::ClearFaults();
    gProgram = program::Program{};
    gProgram.ProgramName = "P";
    gProgram.flags.SourceExists = true;
    // Rescue records and copies of a test never reach the user's own state folder.
    if (const char* old = std::getenv("XDG_STATE_HOME")) savedStateHome = old;
    setenv("XDG_STATE_HOME", stateDir.path.c_str(), 1);
    // As RunEditor does, for the tests that run the editor's loop alone.
    platform::PrepareRescue("P");
  }
  void TearDown() override {
    platform::ClearFaults();
    platform::SetRescueHook(nullptr);
    std::filesystem::current_path(previousDir);
    if (savedStateHome) setenv("XDG_STATE_HOME", savedStateHome->c_str(), 1);
    else unsetenv("XDG_STATE_HOME");
  }
  std::string File(const std::string& name) const { return testing_support::ReadBytes(dir.path / name); }
  void Put(const std::string& name, const std::string& bytes) const {
    testing_support::WriteBytes(dir.path / name, bytes);
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(dir.path / name); }
  // An editor on the given lines, drawn as the editor draws itself.
  editor::Editor Open(const std::vector<std::string>& lines) {
    Put("P.TRK", CrLf(lines));
    editor::Editor e;
    editor::DrawEditorFrame();
    editor::DrawKeyLegend(gProgram);
    editor::OpenView(e, "P.TRK");
    return e;
  }

  testing_support::ScratchDir dir, stateDir;
  std::filesystem::path previousDir;
  std::optional<std::string> savedStateHome;
};

}  // namespace editor_test
