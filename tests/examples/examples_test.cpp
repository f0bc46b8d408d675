// The example programs shipped in examples/: each is a text the editor can load and retype,
// assembles as its comments say, and runs to HALT with the result it promises.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "assembler/assembler.h"
#include "tests/assembler/assemble_files.h"
#include "machine/machine.h"
#include "tests/platform/test_dir.h"

namespace {

namespace fs = std::filesystem;

// A program that has not halted after this many instructions is taken to loop for ever.
constexpr int kStepCap = 100000;
// Characters per line that the editor keeps.
constexpr size_t kEditorLineLength = 77;

struct Example {
  const char* name;
  // Without errors: the registers after HALT and memory words worth a look.
  uint16_t a = 0;
  std::map<uint16_t, uint16_t> memory;
  // With errors: (line, code) in the order of the error list; the program is not run.
  std::vector<std::pair<uint32_t, uint8_t>> errors;
};

const std::vector<Example>& Examples() {
  static const std::vector<Example> examples = {
      // N counted down to 0.
      {"CUENTA", 0, {{6, 0}}, {}},
      // R := 25 + 17.
      {"SUMA", 42, {{6, 42}}, {}},
      // P := 6 * 7; Y counted down to 0.
      {"MULT", 42, {{13, 0}, {14, 42}}, {}},
      // SUMA := 3 + 14 + 15 + 9 + 2; CUENTA spent; the LD at LEER (address 6) has walked
      // from VECTOR (18) to the word after the array: LD /23.
      {"SUMAVEC", 43, {{6, 01027}, {16, 0}, {17, 43}}, {}},
      // memory[100] := 300 + 12, also in the first reserved word; the word after the four
      // reserved ones keeps 4095.
      {"RESERVA", 312, {{100, 312}, {8, 312}, {9, 0}, {11, 0}, {12, 07777}}, {}},
      {"ERRORES", 0, {}, {{3, 3}, {4, 6}, {5, 8}, {6, 7}, {7, 4}, {8, 11}}},
  };
  return examples;
}

fs::path ExamplesDir() {
  const char* root = std::getenv("TARKINO_SOURCE_DIR");
  return root ? fs::path(root) / "examples" : fs::path();
}

class ExamplesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(ExamplesDir().empty()) << "TARKINO_SOURCE_DIR is not set";
  }
  testing_support::ScratchDir dir;
};

// The table and the folder agree: an example added without its expectations fails here.
TEST_F(ExamplesTest, EveryShippedExampleHasItsExpectations) {
  std::set<std::string> shipped, listed;
  for (const auto& entry : fs::directory_iterator(ExamplesDir())) {
    if (entry.path().extension() == ".TRK") shipped.insert(entry.path().stem().string());
  }
  for (const Example& e : Examples()) listed.insert(e.name);
  EXPECT_EQ(shipped, listed);
}

// Each source is in the program's own format: code page 437, every line ended by CR LF,
// nothing the editor would cut or refuse to take from the keyboard, the file named in its
// first line.
TEST_F(ExamplesTest, SourcesAreInTheProgramsOwnFormat) {
  for (const Example& e : Examples()) {
    SCOPED_TRACE(e.name);
    const std::string text = testing_support::ReadBytes(ExamplesDir() / (std::string(e.name) + ".TRK"));
    ASSERT_FALSE(text.empty());
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << "the last line has its line end";
    EXPECT_EQ(text.rfind(std::string("; ") + e.name + ".TRK", 0), 0u) << "the first line names the file";
    size_t lineNo = 1, lineStart = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c == '\r') {
        ASSERT_LT(i + 1, text.size());
        EXPECT_EQ(text[i + 1], '\n') << "a lone CR on line " << lineNo;
        EXPECT_LE(i - lineStart, kEditorLineLength) << "line " << lineNo << " is longer than the editor keeps";
        ++i;
        ++lineNo;
        lineStart = i + 1;
        continue;
      }
      EXPECT_NE(c, '\n') << "a lone LF on line " << lineNo;
      // What the editor accepts as typed text: 32 to 175 (CP437 accents, ñ, ¿, ¡ ...).
      if (c != '\n') {
        EXPECT_TRUE(c >= 32 && c <= 175) << "byte " << int(c) << " on line " << lineNo;
      }
    }
    // A UTF-8 file would show its accents as two bytes from 0xC0 up: none of them is here.
    EXPECT_EQ(text.find("\xC3"), std::string::npos);
  }
}

// Assembled in a folder of their own, the good examples run to HALT with the result their
// comments promise; the example with errors gives its error list and no object image.
TEST_F(ExamplesTest, AssembleAndRunToHalt) {
  for (const Example& e : Examples()) {
    SCOPED_TRACE(e.name);
    const std::string base = dir / e.name;
    fs::copy_file(ExamplesDir() / (std::string(e.name) + ".TRK"), base + ".TRK",
                  fs::copy_options::overwrite_existing);
    assembler::Assembly assembly;
    ASSERT_EQ(assembler_check::AssembleFiles(base, assembly), platform::kIoOk);
    std::vector<std::pair<uint32_t, uint8_t>> errors;
    for (const assembler::ErrorEntry& err : assembly.Errors) errors.emplace_back(err.LineNo, err.Code);
    EXPECT_EQ(errors, e.errors);
    if (!e.errors.empty()) {
      EXPECT_FALSE(fs::exists(base + ".OBJ"));
      continue;
    }

    const std::string image = testing_support::ReadBytes(base + ".OBJ");
    ASSERT_EQ(image.size(), size_t{2} * machine::kMemoryWords);
    machine::MachineState m;
    for (size_t i = 0; i < size_t{machine::kMemoryWords}; ++i) {
      m.Memory[i] = static_cast<uint16_t>(static_cast<unsigned char>(image[2 * i]) |
                                          static_cast<unsigned char>(image[2 * i + 1]) << 8);
    }
    m.CP = 0;
    machine::ResetRegisters(m);
    int steps = 0;
    while (!m.Halted && steps < kStepCap) {
      machine::ExecuteInstruction(m);
      ++steps;
    }
    ASSERT_TRUE(m.Halted) << "no HALT after " << kStepCap << " instructions";
    EXPECT_EQ(m.OpCode, 7);
    EXPECT_EQ(m.AC, e.a);
    EXPECT_EQ(m.CP, 0);
    EXPECT_EQ(m.Z, e.a == 0);
    for (const auto& [address, word] : e.memory) EXPECT_EQ(m.Memory[address], word) << "memory[" << address << "]";
  }
}

}  // namespace
