// Replays the corpora of the fuzz targets (the program's files, the editor's keys, the
// execution menu's keys) through the targets' own entries: every kept input, findings that
// were fixed included, must keep passing in every build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

int FuzzProgramFiles(const uint8_t* data, size_t size);
int FuzzEditorKeys(const uint8_t* data, size_t size);
int FuzzExecutionMenu(const uint8_t* data, size_t size);

namespace {

struct Target {
  const char* corpus;
  int (*entry)(const uint8_t*, size_t);
  friend void PrintTo(const Target& t, std::ostream* os) { *os << t.corpus; }
};

class FuzzCorpus : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzCorpus, EveryInputKeepsItsProperties) {
  const char* root = std::getenv("TARKINO_SOURCE_DIR");
  ASSERT_NE(root, nullptr);
  const std::filesystem::path dir = std::filesystem::path(root) / "fuzz/corpus" / GetParam().corpus;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 5u) << "the corpus is missing";
  const std::filesystem::path here = std::filesystem::current_path();
  for (const std::filesystem::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A broken property aborts with its reason on the error output, naming the target.
    EXPECT_EQ(GetParam().entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
  }
  std::filesystem::current_path(here);
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus,
                         ::testing::Values(Target{"program_files", FuzzProgramFiles},
                                           Target{"editor_keys", FuzzEditorKeys},
                                           Target{"execution_menu", FuzzExecutionMenu}),
                         [](const auto& info) { return std::string(info.param.corpus); });

}  // namespace
