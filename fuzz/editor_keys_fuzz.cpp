// Fuzz target: the whole editor, on any source text, under any keys (saves and assemblies
// included). Before every key it reads, the text and cursor keep their rules: at least one
// line, none longer than 77 characters, the cursor on a line of the text, on a screen row
// of the window that matches its line, and on a character of the line or just after it.
// Pastes and undo and redo are among the keys. When the keys run out, Enter, Esc and "n"
// are typed until the editor is left, which closes every box and question it can have open.
#include <algorithm>
#include <string>
#include <string_view>

#include "assembler/assembler.h"
#include "editor/editor.h"
#include "fuzz/fuzz_input.h"
#include "platform/model/console.h"
#include "tests/doubles/fault_plan.h"
#include "platform/system/files.h"
#include "tests/doubles/headless.h"
#include "platform/system/process.h"
#include "program/program_files.h"
#include "program/program_name.h"

namespace {

constexpr const char* kTarget = "fuzz_editor_keys";
// Keys typed after the script, in rounds; far more than any box needs to close.
constexpr int kRefillRounds = 100000;

struct Run {
  int refills = 0;
  size_t keysChecked = 0;
};
Run gRun;

void CheckEditor(const editor::Editor& e, const char* when) {
  const editor::EditorState& s = e.State;
  const size_t lines = editor::LineCount(e);
  auto fail = [&](const std::string& what) {
    fuzz_input::Fail(kTarget, std::string(when) + ": " + what + " (line " + std::to_string(s.CurrentLineNo) +
                                  " of " + std::to_string(lines) + ", top " + std::to_string(s.TopLine) +
                                  ", row " + std::to_string(s.CursorRow) + ", column " +
                                  std::to_string(s.CursorColumn) + ")");
  };
  if (lines < 1) fail("no line left");
  if (s.CurrentLineNo < 1 || s.CurrentLineNo > lines) fail("current line outside the text");
  if (s.TopLine < 1 || s.TopLine > s.CurrentLineNo) fail("top line past the current line");
  if (s.CursorRow < editor::kFirstTextRow || s.CursorRow > editor::kLastTextRow) fail("row outside the window");
  if (static_cast<size_t>(s.CursorRow) != s.CurrentLineNo - s.TopLine + editor::kFirstTextRow) {
    fail("row does not match the line");
  }
  if (s.CursorColumn < editor::kFirstTextColumn || s.CursorColumn > editor::kLastTextColumn) {
    fail("column outside the window");
  }
  const size_t length = e.Text.Lines[s.CurrentLineNo - 1].size();
  if (static_cast<size_t>(s.CursorColumn - 1) > length + 1) fail("column past the end of the line");
  for (const std::string& line : e.Text.Lines) {
    if (line.size() > editor::kLineLimit) fail("a line of " + std::to_string(line.size()) + " characters");
  }
}

uint8_t (*gHeadlessReadKey)() = nullptr;
// The editor of the input being run.
editor::Editor gEditor;

// Every key the editor reads is read here first.
uint8_t CheckedReadKey() {
  CheckEditor(gEditor, "before a key");
  ++gRun.keysChecked;
  return gHeadlessReadKey();
}

void TypeTheWayOut() {
  if (++gRun.refills > kRefillRounds) fuzz_input::Fail(kTarget, "the editor could not be left");
  platform::HeadlessKeys("\r\x1bn");
}

// The key script: the input's bytes, without F1 (a print would start the spooler). The
// bytes after 0 and the paste key, up to the next 0 (at most 4096 of them), are that
// paste's text.
void ScriptKeys(const std::string& bytes) {
  constexpr size_t kLongestPaste = 4096;
  std::string keys;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\0' && i + 1 < bytes.size()) {
      const auto scanCode = static_cast<uint8_t>(bytes[i + 1]);
      if (scanCode == platform::scan::kF1) {
        ++i;
        continue;
      }
      if (scanCode == platform::scan::kPaste) {
        size_t end = bytes.find('\0', i + 2);
        if (end == std::string::npos) end = bytes.size();
        end = std::min(end, i + 2 + kLongestPaste);
        platform::HeadlessKeys(keys);
        keys.clear();
        platform::HeadlessPaste(std::string_view(bytes).substr(i + 2, end - (i + 2)));
        i = end - 1;
        continue;
      }
    }
    keys += bytes[i];
  }
  platform::HeadlessKeys(keys);
}

}  // namespace

TARKINO_FUZZ_ENTRY(FuzzEditorKeys) {
  fuzz_input::EnterScratchFolder("editor-fuzz");
  fuzz_input::Reader in{data, size};
  const std::string text = in.Part();
  const std::string keys = in.Rest();
  for (const char* name : {"P.OBJ", "P.LNK", "P.SAV"}) std::remove(name);
  fuzz_input::WriteFile("P.TRK", text);

  gRun = Run{};
  platform::ResetConsole();
  platform::UseHeadless();
  platform::ConsoleBackend backend = platform::HeadlessBackend();
  gHeadlessReadKey = backend.readKey;
  backend.readKey = CheckedReadKey;
  platform::SetConsoleBackend(backend);
  platform::HeadlessWhenScriptEnds(TypeTheWayOut);
  platform::ClearFaults();
  program::Program edited;
  edited.ProgramName = "P";
  edited.flags.SourceExists = true;

  ScriptKeys(keys);
  editor::RunEditor(edited, gEditor);
  return 0;
}
