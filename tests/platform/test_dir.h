// A fresh scratch folder per test, removed afterwards.
#pragma once

#include <chrono>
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

// Makes a hand-written source a second older than the files beside it, as a save comes
// before the assembly that writes its image: the times then show the image as the text's
// own whatever the image holds.
inline void MakeOlderThanItsImage(const std::filesystem::path& source) {
  std::error_code ec;
  const auto when = std::filesystem::last_write_time(source, ec);
  if (!ec) std::filesystem::last_write_time(source, when - std::chrono::seconds(1), ec);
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
