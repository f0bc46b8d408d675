// Pass 1 read for its names only: the same symbol table and errors as the pass that writes the
// link map, on every example and fuzz corpus source, with nothing written beside the source.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "assembler/in_memory.h"
#include "platform/fault_plan.h"
#include "tests/assembler/assembly_fixture.h"

namespace assembler_test {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> Sources() {
  const fs::path root = TARKINO_SOURCE_ROOT;
  std::vector<fs::path> files;
  for (const fs::path& folder : {root / "examples", root / "fuzz/corpus/assembler"}) {
    for (const auto& e : fs::directory_iterator(folder)) {
      if (e.is_regular_file()) files.push_back(e.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST_F(AssemblyTest, SymbolsInMemoryAreThoseOfTheFirstPass) {
  const std::vector<fs::path> files = Sources();
  ASSERT_GT(files.size(), 10u);
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    WriteSourceBytes(testing_support::ReadBytes(file));
    assembler::AssemblerState memory;
    ASSERT_EQ(assembler::ScanSourceInMemory(memory, Trk()), platform::kIoOk);
    // Only the source is there: no link map, no temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
    ASSERT_EQ(assembler::AssembleSource(state, Base()), platform::kIoOk);
    EXPECT_EQ(Errors(memory), Errors(state));
    ASSERT_EQ(memory.SymbolTable.size(), state.SymbolTable.size());
    for (size_t i = 0; i < state.SymbolTable.size(); ++i) {
      EXPECT_EQ(memory.SymbolTable[i].Name, state.SymbolTable[i].Name);
      EXPECT_EQ(memory.SymbolTable[i].Value, state.SymbolTable[i].Value);
      EXPECT_EQ(memory.SymbolTable[i].Defined, state.SymbolTable[i].Defined);
    }
    std::remove(Lnk().c_str());
  }
}

TEST_F(AssemblyTest, SymbolValueIsWhatAnInstructionNamingItTakes) {
  WriteSource({"        LD   /FWD", "X       EQU  600", "L-1     HALT", "FWD     DATA 3", "L-1     DATA 4",
               "        LD   /NUNCA", "        END"});
  assembler::AssemblerState s;
  ASSERT_EQ(assembler::ScanSourceInMemory(s, Trk()), platform::kIoOk);
  EXPECT_EQ(assembler::SymbolValue(s, "FWD"), 2u);   // defined after its use
  EXPECT_EQ(assembler::SymbolValue(s, "X"), 600u);   // an EQU value, beyond an address
  EXPECT_EQ(assembler::SymbolValue(s, "L-1"), 3u);   // defined twice: the later address
  EXPECT_EQ(assembler::SymbolValue(s, "NUNCA"), std::nullopt);  // used, never defined
  EXPECT_EQ(assembler::SymbolValue(s, "fwd"), std::nullopt);    // names are case-sensitive
  EXPECT_EQ(assembler::SymbolValue(s, "FWD     X"), std::nullopt);
  EXPECT_EQ(assembler::SymbolValue(s, ""), std::nullopt);
  EXPECT_EQ(assembler::SymbolName(s.SymbolTable[0]), "FWD");

  // A failing read is the answer, and the file is let go.
  platform::SetFaultPlan({2, platform::FaultKind::Errno, EIO, false});
  EXPECT_NE(assembler::ScanSourceInMemory(s, Trk()), platform::kIoOk);
  EXPECT_TRUE(platform::FaultTriggered());
  platform::ClearFaults();
  EXPECT_EQ(s.Source.fd, -1);
  EXPECT_EQ(assembler::ScanSourceInMemory(s, dir / "NADA.TRK"), platform::kIoFileNotFound);
}

}  // namespace
}  // namespace assembler_test
