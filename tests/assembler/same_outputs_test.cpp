// The assembly in memory against what the assembler wrote before it: the same .OBJ and .LNK
// bytes, files and error lists for every example and corpus source; the grader's lines from
// the bytes in memory are the lines the file reader gives; and the symbols' values.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "formats/source_text.h"
#include "tests/assembler/assembly_fixture.h"
#include "tests/assembler/earlier_outputs.h"

namespace assembler_test {
namespace {

namespace fs = std::filesystem;

TEST_F(AssemblyTest, FilesAreTheBytesTheEarlierAssemblerWrote) {
  const std::vector<assembler_check::EarlierOutput> earlier = assembler_check::EarlierOutputs(TARKINO_SOURCE_ROOT);
  // Every example and corpus source has its line: one added without it fails here.
  size_t sources = 0;
  for (const char* folder : {"examples", "fuzz/corpus/assembler"}) {
    for (const auto& e : fs::directory_iterator(fs::path(TARKINO_SOURCE_ROOT) / folder)) {
      if (e.path().extension() == ".TRK" || e.path().extension() == ".trk") ++sources;
    }
  }
  ASSERT_EQ(earlier.size(), sources);
  for (const assembler_check::EarlierOutput& e : earlier) {
    SCOPED_TRACE(e.source);
    std::remove(Lnk().c_str());
    std::remove(Obj().c_str());
    WriteSourceBytes(testing_support::ReadBytes(fs::path(TARKINO_SOURCE_ROOT) / e.source));
    ASSERT_EQ(AssembleFiles(), platform::kIoOk);
    EXPECT_EQ(assembler_check::Digest(ObjectBytes()), e.object);
    EXPECT_EQ(assembler_check::Digest(LinkBytes()), e.link);
    EXPECT_EQ(result.Errors.empty(), e.exitCode == 0);
    // The memory holds what the files hold.
    if (e.link != "-") {
      EXPECT_EQ(LinkMap(), assembler_check::LinkEntries(*LinkBytes()));
    }
    if (e.object != "-") {
      const std::vector<uint16_t> words = Words();
      EXPECT_TRUE(std::equal(words.begin(), words.end(), result.Image.begin(), result.Image.end()));
    }
    // Only the source and the assembly's files are left: no temporary file.
    for (const auto& f : fs::directory_iterator(dir.path)) {
      const std::string name = f.path().filename().string();
      EXPECT_TRUE(name == "P.TRK" || name == "P.LNK" || name == "P.OBJ") << name;
    }
  }
}

// The grader splits a student's bytes into lines in memory; every way a line can end or
// the text stop must give the lines the file reader gives.
TEST_F(AssemblyTest, LinesFromBytesAreTheLinesOfTheFile) {
  std::vector<std::string> texts = {
      "",
      "\r\n",
      "      HALT",
      "      HALT\r\n      END\r\n",
      "a\rb\nc\r\nd",
      "a\r\r\n\n\rb",
      "a\n\r",
      "\x1A",
      "x\x1A\r\ny",
      "      HALT\r\n\x1A      END\r\n",
      "\t tab\x01\x7F\xFF\r\n",
      std::string(200, 'L') + "\r\n" + std::string(81, 'M'),
      std::string("nul\0inside\r\n", 12),
  };
  for (const assembler_check::EarlierOutput& e : assembler_check::EarlierOutputs(TARKINO_SOURCE_ROOT)) {
    texts.push_back(testing_support::ReadBytes(fs::path(TARKINO_SOURCE_ROOT) / e.source));
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(Visible(text.substr(0, 40)));
    WriteSourceBytes(text);
    std::vector<std::string> fromFile;
    ASSERT_EQ(formats::ReadStatementLines(Trk(), assembler::kLineKeep, fromFile), platform::kIoOk);
    EXPECT_EQ(formats::SplitStatementLines(text, assembler::kLineKeep), fromFile);
  }
}

TEST_F(AssemblyTest, SymbolValueIsWhatAnInstructionNamingItTakes) {
  InMemory({"        LD   /FWD", "X       EQU  600", "L-1     HALT", "FWD     DATA 3", "L-1     DATA 4",
            "        LD   /NUNCA", "Y       EQU  5", "Y       EQU  7", "        END"});
  EXPECT_EQ(assembler::SymbolValue(result, "FWD"), 2u);   // defined after its use
  EXPECT_EQ(assembler::SymbolValue(result, "X"), 600u);   // an EQU value, beyond an address
  EXPECT_EQ(assembler::SymbolValue(result, "L-1"), 1u);   // defined twice: the first keeps its address
  EXPECT_EQ(assembler::SymbolValue(result, "Y"), 5u);     // a second EQU is an entry no search finds
  EXPECT_EQ(assembler::SymbolValue(result, "NUNCA"), std::nullopt);  // used, never defined
  EXPECT_EQ(assembler::SymbolValue(result, "fwd"), std::nullopt);    // names are case-sensitive
  EXPECT_EQ(assembler::SymbolValue(result, "FWD     X"), std::nullopt);
  EXPECT_EQ(assembler::SymbolValue(result, ""), std::nullopt);
  ASSERT_FALSE(result.Symbols.empty());
  EXPECT_EQ(result.Symbols[0].Name, "FWD");
}

}  // namespace
}  // namespace assembler_test
