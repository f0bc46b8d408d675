// A fresh scratch folder per test, removed afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace testing_support {

// Gives a test a folder of its own and byte-exact file access: the path from MakeScratchDir lives
// in ScratchDir, whose destructor removes the whole tree. If mkdtemp fails the path is empty.
inline std::filesystem::path MakeScratchDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "tarkino-test-XXXXXX").string();
  char* made = mkdtemp(tmpl.data());
  return made ? std::filesystem::path(made) : std::filesystem::path();
}

inline void WriteBytes(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

inline std::string ReadBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct ScratchDir {
  std::filesystem::path path = MakeScratchDir();
  ~ScratchDir() {
    // With an error_code, remove_all reports a failed deletion as a value instead of throwing out
    // of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string operator/(const std::string& name) const { return (path / name).string(); }
};

}  // namespace testing_support
