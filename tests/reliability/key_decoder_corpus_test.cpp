// Replays the key decoder's fuzz corpus through the target's own entry: every kept input
// (the overlong answers and sequences among them, at the cuts they name) must keep giving
// the same keys however the reads cut it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int FuzzKeyDecoder(const uint8_t* data, size_t size);

namespace {

TEST(KeyDecoderCorpus, EveryInputDecodesAlikeHoweverCut) {
  const char* root = std::getenv("TARKINO_SOURCE_DIR");
  if (root == nullptr) root = TARKINO_SOURCE_ROOT;  // run by hand
  const std::filesystem::path dir = std::filesystem::path(root) / "fuzz/corpus/key_decoder";
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 5u) << "the corpus is missing";
  for (const std::filesystem::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A broken property aborts with its reason on the error output.
    EXPECT_EQ(FuzzKeyDecoder(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
  }
}

}  // namespace
