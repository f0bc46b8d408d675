// Replays the assembler fuzz corpus: every source in it assembles without a file failure
// and leaves an error list, link map and object image that keep their rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "tests/assembler/assembly_fixture.h"

namespace assembler_test {
namespace {

TEST_F(AssemblyTest, FuzzCorpusKeepsTheOutputRules) {
  const char* root = std::getenv("TARKINO_SOURCE_DIR");
  ASSERT_NE(root, nullptr);
  const std::filesystem::path corpus = std::filesystem::path(root) / "fuzz/corpus/assembler";
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  // directory_iterator gives its entries in no fixed order; sorting keeps the run and its failure
  // messages in the same order everywhere.
  std::sort(files.begin(), files.end());
  // An empty folder would let the loop below pass without checking one source.
  ASSERT_FALSE(files.empty());
  for (const std::filesystem::path& file : files) {
    // Each source is written as the same P.TRK, so what the one before left goes first; otherwise
    // an old link map or image could be judged as this one's.
    std::remove(Lnk().c_str());
    std::remove(Obj().c_str());
    // The bytes go in as they are, since WriteSource would give every line a CR LF end of its own.
    WriteSourceBytes(assembler_check::FileBytes(file.string()).value());
    const platform::IoResult r = AssembleFiles();
    EXPECT_EQ(assembler_check::CheckAssemblyOutput(Base(), r, result.Errors), "") << file.filename();
  }
}

// The checks themselves tell a broken output from a sound one.
TEST_F(AssemblyTest, OutputRulesCatchBrokenFiles) {
  ASSERT_EQ(Assemble({"      LD /X", "X     DATA 1", "      END"}), platform::kIoOk);
  ASSERT_EQ(assembler_check::CheckAssemblyOutput(Base(), 0, result.Errors), "");
  const std::string link = LinkBytes().value();
  const std::string object = ObjectBytes().value();
  // A link record takes 5 bytes: line number in bytes 0 and 1, address in 2 and 3, word flag in 4.
  // The three lines give 15, so 14 cuts the last record short, and byte 7 is the second record's
  // address, 1 turned to 0. Where the first address becomes 1, the image's word 0 is cleared as
  // well, so that the shared address is the only rule broken. Byte 100 belongs to word 50, far
  // beyond the program.
  struct Case {
    const char* name;
    std::string link;
    std::string object;
  } cases[] = {
      {"short link record", link.substr(0, 14), object},
      {"wrong line number", std::string("\x02", 1) + link.substr(1), object},
      {"address going back", link.substr(0, 7) + std::string("\x00", 1) + link.substr(8), object},
      {"two words at one address", link.substr(0, 2) + "\x01" + link.substr(3), std::string(2, '\0') + object.substr(2)},
      {"object image too long", link, object + std::string(2, '\0')},
      {"word of 13 bits", link, std::string("\x00\x10", 2) + object.substr(2)},
      {"word where no line holds one", link, object.substr(0, 100) + "\x01" + object.substr(101)},
  };
  for (const Case& c : cases) {
    testing_support::WriteBytes(Lnk(), c.link);
    testing_support::WriteBytes(Obj(), c.object);
    EXPECT_NE(assembler_check::CheckAssemblyOutput(Base(), 0, result.Errors), "") << c.name;
  }
  // The good link map goes back first, so the missing image is all that can be reported.
  std::remove(Obj().c_str());
  testing_support::WriteBytes(Lnk(), link);
  EXPECT_NE(assembler_check::CheckAssemblyOutput(Base(), 0, result.Errors), "") << "image missing";
}

}  // namespace
}  // namespace assembler_test
