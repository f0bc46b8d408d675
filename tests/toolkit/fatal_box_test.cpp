// The fatal error box: where it stands, the key it takes, the release and the exit code.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/model/console.h"
#include "tests/doubles/fault_plan.h"
#include "platform/system/files.h"
#include "tests/doubles/headless.h"
#include "program/releases.h"
#include "tests/platform/test_dir.h"
#include "toolkit/fatal_box.h"

namespace {

// A headless console that reports rows 12 to 14 on stderr while the program waits for a key,
// and the keys left when memory is released, so a death test can see both.
void DumpingConsole() {
  platform::ResetConsole();
  platform::UseHeadless();
  platform::HeadlessKeys("x");
  platform::ConsoleBackend b = platform::HeadlessBackend();
  b.waitForKey = +[] {
    for (int row = 12; row <= 14; ++row) fprintf(stderr, "row%d:%s|", row, platform::RowText(row).c_str());
  };
  platform::SetConsoleBackend(b);
  program::RegisterRelease(+[](void*) { fprintf(stderr, "keys left:%zu|", platform::HeadlessKeysLeft()); }, nullptr);
}

void ShowAndDump(platform::IoResult code) {
  DumpingConsole();
  toolkit::FatalIoError(code);
}

TEST(FatalIoError, ShowsTheBoxTakesTheKeyAndExitsWithOne) {
  EXPECT_EXIT(ShowAndDump(101), ::testing::ExitedWithCode(1),
              "row12: {14}┌(─){51}┐ *\\|"
              "row13: {14}│\\*\\*\\* ERROR FATAL \\*\\*\\* : Disco lleno\\. {17}│ *\\|"
              "row14: {14}└(─){51}┘ *\\|"
              "keys left:0");
}

TEST(FatalIoError, FromARealFailingOperation) {
  testing_support::ScratchDir dir;
  EXPECT_EXIT(
      {
        DumpingConsole();
        platform::TextWriter w;
        toolkit::CheckIo(platform::CreateText(dir / "no/such/dir/P.TRK", w));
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
        toolkit::CheckIo(platform::CreateText(dir / "P.TRK", w));
      },
      ::testing::ExitedWithCode(1), "Acceso a fichero denegado");
}

TEST(CheckIo, SuccessGoesOn) {
  platform::ResetConsole();
  platform::UseHeadless();
  toolkit::CheckIo(platform::kIoOk);
  EXPECT_EQ(platform::RowText(13).find("ERROR"), std::string::npos);
}

}  // namespace
