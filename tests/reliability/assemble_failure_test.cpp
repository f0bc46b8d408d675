// F3 that cannot write the assembly's files fails as F2 does: its box, then editing goes on
// with the text kept, never the fatal box.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/session.h"
#include "editor/editor.h"
#include "platform/model/console.h"
#include "tests/doubles/fault_plan.h"
#include "tests/doubles/headless.h"
#include "platform/system/process.h"
#include "tests/platform/test_dir.h"
#include "toolkit/toolkit.h"

namespace {

namespace fs = std::filesystem;

const std::string kF2 = platform::ExtendedKey(platform::scan::kF2);
const std::string kF3 = platform::ExtendedKey(platform::scan::kF3);

struct Seen {
  bool failureBox = false;
  bool fatalBox = false;
  std::string cause;
};
Seen gSeen;
uint8_t (*gReadKey)() = nullptr;

uint8_t WatchingReadKey() {
  for (int row = 1; row <= platform::kRows; ++row) {
    const std::string text = platform::RowText(row);
    if (text.find("No se ha ensamblado. El texto sigue en el editor.") != std::string::npos) gSeen.failureBox = true;
    if (text.find("*** ERROR FATAL ***") != std::string::npos) gSeen.fatalBox = true;
    if (text.find("*** ERROR *** :") != std::string::npos) gSeen.cause = text;
  }
  return gReadKey();
}

// In the child: F3 on a typed line, a key for its box, more typing, F2, and leaving.
[[noreturn, gnu::noinline]] void AssembleThenSave(const std::string& keys, const std::string& expected) {
  platform::ResetConsole();
  platform::UseHeadless();
  platform::ConsoleBackend backend = platform::HeadlessBackend();
  gReadKey = backend.readKey;
  backend.readKey = WatchingReadKey;
  platform::SetConsoleBackend(backend);
  platform::HeadlessKeys(keys);
  platform::ClearFaults();
  app::Session session;
  session.program.ProgramName.assign(1, 'P');
  session.program.flags.SourceExists = true;
  editor::RunEditor(session.program);
  const std::string saved = testing_support::ReadBytes("P.TRK");
  if (gSeen.fatalBox || !gSeen.failureBox || saved != expected) {
    std::fprintf(stderr, "fatal box %d, failure box %d, cause [%s], saved [%s]\n", gSeen.fatalBox,
                 gSeen.failureBox, gSeen.cause.c_str(), saved.c_str());
    std::_Exit(2);
  }
  std::fprintf(stderr, "%s\n", gSeen.cause.c_str());
  std::_Exit(0);
}

class AssembleFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    previous = fs::current_path();
    fs::current_path(dir.path);
  }
  void TearDown() override { fs::current_path(previous); }
  testing_support::ScratchDir dir;
  fs::path previous;
};

// The link map or the image cannot take its place (a folder holds the name): the save before
// the assembly went through, the assembly did not, and the text typed afterwards saves too.
TEST_F(AssembleFailure, GoesBackToTheEditorWithItsBoxAndTheText) {
  for (const char* blocked : {"P.LNK", "P.OBJ"}) {
    SCOPED_TRACE(blocked);
    for (const auto& e : fs::directory_iterator(dir.path)) fs::remove_all(e.path());
    testing_support::WriteBytes(dir.path / "P.TRK", "        END\r\n");
    fs::create_directory(dir.path / blocked);
    // Appended piece by piece: GCC 12 takes a chain of + on strings for overlapping copies.
    std::string keys = "        HALT\r";
    keys.append(kF3).append("\x01; luego\r").append(kF2).append("\x1bn");
    EXPECT_EXIT(AssembleThenSave(keys, "        HALT\r\n; luego\r\n        END\r\n"),
                ::testing::ExitedWithCode(0), "Acceso a fichero denegado");
    EXPECT_TRUE(fs::is_directory(dir.path / blocked)) << "the folder in the way is left as it was";
  }
}

}  // namespace
