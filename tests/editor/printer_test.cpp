// What the program hands the spooler: one lp (or lpr) started without arguments of the
// user's, the lines with CR LF on its standard input, and its verdict as the result.
// The spoolers here are small scripts on PATH; the real CUPS path is tested by
// cups_print_test.sh.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "platform/system/printer.h"
#include "tests/platform/test_dir.h"

namespace {

class Printer : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    savedPath = path ? path : "";
    setenv("PATH", bin.path.c_str(), 1);
    setenv("TARKINO_TEST_CAPTURE", (out / "job").c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", savedPath.c_str(), 1);
    unsetenv("TARKINO_TEST_CAPTURE");
  }
  // A spooler on PATH: records its arguments and its input, then ends with `exitCode`.
  void Spooler(const std::string& name, int exitCode, const std::string& extra = "") {
    const std::string file = bin / name;
    std::ofstream(file) << "#!/bin/sh\n"
                        << "printf '%s|' \"" << name << "\" \"$#\" \"$@\" > \"$TARKINO_TEST_CAPTURE.args\"\n"
                        << extra << "/bin/cat > \"$TARKINO_TEST_CAPTURE\"\n"
                        << "exit " << exitCode << "\n";
    chmod(file.c_str(), 0755);
  }
  std::string Job() const { return testing_support::ReadBytes(out.path / "job"); }
  std::string Args() const { return testing_support::ReadBytes(out.path / "job.args"); }

  testing_support::ScratchDir bin, out;
  std::string savedPath;
};

TEST_F(Printer, TheLinesGoAsOneUtf8JobWithCrLf) {
  Spooler("lp", 0);
  const struct {
    const char* name;
    std::vector<std::string> lines;
    std::string bytes;
  } cases[] = {
      {"lines as stored", {"        LD   /X", "", "X       DATA 1  "}, "        LD   /X\r\n\r\nX       DATA 1  \r\n"},
      {"one empty line", {""}, "\r\n"},
      {"UTF-8 lines as they come", {"año ú é¿⌂"}, "año ú é¿⌂\r\n"},
      {"a long text", std::vector<std::string>(5000, std::string(77, 'w')),
       [] {
         std::string s;
         for (int i = 0; i < 5000; ++i) s += std::string(77, 'w') + "\r\n";
         return s;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::PrintLines(c.lines), platform::kIoOk);
    EXPECT_EQ(Job(), c.bytes);
    EXPECT_EQ(Args(), "lp|0|") << "no arguments: the default printer, nothing of the text";
  }
}

// The editor's text is in code page 437: its letters reach the spooler as their characters.
TEST_F(Printer, TheEditorsLettersPrintAsThemselves) {
  Spooler("lp", 0);
  editor::Editor e;
  e.Text.Lines = {"a\xA4o \xA3 \x82\xA8\x7F", ""};
  EXPECT_EQ(editor::PrintText(e), platform::kIoOk);
  EXPECT_EQ(Job(), "año ú é¿⌂\r\n\r\n");
}

TEST_F(Printer, LprServesWhereThereIsNoLp) {
  Spooler("lpr", 0);
  EXPECT_EQ(platform::PrintLines({"uno"}), platform::kIoOk);
  EXPECT_EQ(Job(), "uno\r\n");
  EXPECT_EQ(Args(), "lpr|0|");
}

// No printer to print on is told apart from a job that failed: the editor says which.
TEST_F(Printer, NoPrinterIsToldApartFromAFailedJob) {
  const struct {
    const char* name;
    const char* spooler;  // nullptr: none on PATH
    int exitCode;
    std::string extra;
    platform::IoResult want;
  } cases[] = {
      {"no spooler at all", nullptr, 0, "", platform::kIoNoPrinter},
      {"no default printer", "lp", 1, "echo 'lp: Error - No default destination.' >&2\n", platform::kIoNoPrinter},
      {"lpr without one, before reading", "lpr", 1, "echo 'lpr: Error - No default destination.' >&2\nexit 1\n",
       platform::kIoNoPrinter},
      {"a default named that does not exist", "lp", 1,
       "echo 'lp: Error - PRINTER environment variable names default destination that does not exist.' >&2\n",
       platform::kIoNoPrinter},
      {"messages in the C locale", "lp", 1, "[ \"$LC_ALL\" = C ] && echo 'No default destination' >&2\n",
       platform::kIoNoPrinter},
      {"a refused job", "lp", 1, "echo 'lp: Error - Scheduler Not Responding.' >&2\n", platform::kIoPrinterFailure},
      {"a failure without a word", "lp", 1, "", platform::kIoPrinterFailure},
      {"killed spooler", "lp", 0, "kill -9 $$\n", platform::kIoPrinterFailure},
      {"spooler that reads nothing and fails", "lp", 2, "exec 0<&-\nexit 2\n", platform::kIoPrinterFailure},
      {"many messages while it reads", "lp", 1, "i=0; while [ $i -lt 3000 ]; do echo 'aviso aviso aviso aviso' >&2; i=$((i+1)); done\n",
       platform::kIoPrinterFailure},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(bin.path / "lp");
    std::filesystem::remove(bin.path / "lpr");
    if (c.spooler) Spooler(c.spooler, c.exitCode, c.extra);
    // Big enough to fill the pipe, so a spooler that stops reading is met mid-write.
    const std::vector<std::string> lines(20000, std::string(70, 'p'));
    EXPECT_EQ(platform::PrintLines(lines), c.want);
  }
}

// What the spooler says ("request id is ...") must not reach the terminal.
TEST_F(Printer, TheSpoolersOwnOutputIsDiscarded) {
  Spooler("lp", 0, "echo 'request id is x-1' ; echo 'aviso' >&2\n");
  std::fflush(stdout);
  std::fflush(stderr);
  const std::string seen = out / "seen";
  const int saveOut = dup(1), saveErr = dup(2);
  FILE* f = std::fopen(seen.c_str(), "w");
  dup2(fileno(f), 1);
  dup2(fileno(f), 2);
  const platform::IoResult r = platform::PrintLines({"a"});
  dup2(saveOut, 1);
  dup2(saveErr, 2);
  close(saveOut);
  close(saveErr);
  std::fclose(f);
  EXPECT_EQ(r, platform::kIoOk);
  EXPECT_EQ(testing_support::ReadBytes(seen), "");
  EXPECT_EQ(Job(), "a\r\n");
}

}  // namespace
