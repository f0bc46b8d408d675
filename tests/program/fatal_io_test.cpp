// The fatal error box: its message for every code, the key it takes and the exit code.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/model/console.h"
#include "tests/doubles/fault_plan.h"
#include "platform/system/files.h"
#include "tests/doubles/headless.h"
#include "program/fatal_io.h"
#include "tests/platform/test_dir.h"
#include "toolkit/toolkit.h"

namespace {

// Follows the fatal error path from the message of a code to the exit of the process.
// DumpingConsole sets up a headless console that copies the box to stderr, and the tests then
// enter through FatalIoError itself or through CheckIo with the result of a failed CreateText.
// Since the path ends the process, those statements run in the child of EXPECT_EXIT, and the keys,
// callbacks and faults set there end with it.
TEST(FatalIoMessage, EveryCodeHasItsTextOf51Characters) {
  const std::pair<platform::IoResult, const char*> cases[] = {
      {4, "*** ERROR FATAL *** : Demasiados ficheros abiertos."},
      {5, "*** ERROR FATAL *** : Acceso a fichero denegado.   "},
      {12, "*** ERROR FATAL *** : Código de acceso inválido.   "},
      {101, "*** ERROR FATAL *** : Disco lleno.                 "},
      {2, "*** ERROR FATAL *** en acceso a periférico.        "},
      {3, "*** ERROR FATAL *** en acceso a periférico.        "},
      {100, "*** ERROR FATAL *** en acceso a periférico.        "},
      {162, "*** ERROR FATAL *** en acceso a periférico.        "},
  };
  for (auto [code, text] : cases) {
    EXPECT_EQ(program::FatalIoMessage(code), text) << int(code);
    toolkit::ResetToolkit();
    toolkit::SetMessageLine(1, program::FatalIoMessage(code));
    // Counted on the stored line, not on the message: in UTF-8 the text for code 12 takes 53
    // bytes, two of its letters being accented.
    EXPECT_EQ(toolkit::Toolkit().messageLines[1].size(), 51u);
  }
}

// A headless console that reports row 13 on stderr while the program waits for a key,
// and the keys left when memory is released, so a death test can see both.
void DumpingConsole() {
  platform::ResetConsole();
  platform::UseHeadless();
  platform::HeadlessKeys("x");
  platform::ConsoleBackend b = platform::HeadlessBackend();
  // The box is still on the page while the program waits, so its row is printed here, on the
  // stream that EXPECT_EXIT matches.
  b.waitForKey = +[] { fprintf(stderr, "box:%s|", platform::RowText(13).c_str()); };
  platform::SetConsoleBackend(b);
  program::RegisterRelease(+[](void*) { fprintf(stderr, "keys left:%zu|", platform::HeadlessKeysLeft()); }, nullptr);
}

void ShowAndDump(platform::IoResult code) {
  DumpingConsole();
  program::FatalIoError(code);
}

TEST(FatalIoError, ShowsTheBoxTakesTheKeyAndExitsWithOne) {
  // One key was queued, so "keys left:0" shows that the box took it before memory was released.
  EXPECT_EXIT(ShowAndDump(101), ::testing::ExitedWithCode(1),
              "box:              │\\*\\*\\* ERROR FATAL \\*\\*\\* : Disco lleno\\. +│.*keys left:0");
}

TEST(FatalIoError, FromARealFailingOperation) {
  testing_support::ScratchDir dir;
  EXPECT_EXIT(
      {
        DumpingConsole();
        platform::TextWriter w;
        program::CheckIo(platform::CreateText(dir / "no/such/dir/P.TRK", w));
      },
      ::testing::ExitedWithCode(1), "en acceso a perif");
}

TEST(FatalIoError, FromAnInjectedFault) {
  testing_support::ScratchDir dir;
  EXPECT_EXIT(
      {
        DumpingConsole();
        platform::SetFaultPlan({1, platform::FaultKind::Errno, EACCES, false});
        platform::TextWriter w;
        program::CheckIo(platform::CreateText(dir / "P.TRK", w));
      },
      ::testing::ExitedWithCode(1), "Acceso a fichero denegado");
}

TEST(Probe, AbsentPresentAndFatal) {
  testing_support::ScratchDir dir;
  EXPECT_FALSE(program::ProbeTextFile(dir / "P.TRK"));
  EXPECT_FALSE(program::ProbeRecordFile(dir / "nodir/P.OBJ", 2));
  testing_support::WriteBytes(dir / "P.OBJ", std::string(1024, '\0'));
  EXPECT_TRUE(program::ProbeRecordFile(dir / "P.OBJ", 2));
  // P.OBJ exists by now, so the failure comes from the injected EIO and not from absence; the
  // empty pattern leaves the exit code as the check.
  EXPECT_EXIT(
      {
        platform::UseHeadless();
        platform::HeadlessKeys("x");
        platform::SetFaultPlan({1, platform::FaultKind::Errno, EIO, false});
        program::ProbeTextFile(dir / "P.OBJ");
      },
      ::testing::ExitedWithCode(1), "");
}

}  // namespace
