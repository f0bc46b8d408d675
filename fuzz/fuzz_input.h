// What the fuzz targets share: the entry macro (libFuzzer's, or a named function for the
// corpus replay tests), cutting an input into parts, a scratch folder, and the failure report.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#ifdef TARKINO_FUZZ_REPLAY
#define TARKINO_FUZZ_ENTRY(replayName) int replayName(const uint8_t* data, size_t size)
#else
#define TARKINO_FUZZ_ENTRY(replayName) extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
#endif

namespace fuzz_input {

// Takes an input apart from its front: counts, and parts whose length the input says.
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;

  uint8_t Byte() { return pos < size ? data[pos++] : 0; }
  uint16_t Length16() {
    const uint16_t low = Byte();
    return static_cast<uint16_t>(low | (Byte() << 8));
  }
  // The next `n` bytes, fewer when the input ends first.
  std::string Take(size_t n) {
    const size_t k = n < size - pos ? n : size - pos;
    std::string s(reinterpret_cast<const char*>(data + pos), k);
    pos += k;
    return s;
  }
  // A part preceded by its 16-bit length.
  std::string Part() { return Take(Length16()); }
  std::string Rest() { return Take(size - pos); }
};

// A failed property: say which and end as a crash, so that libFuzzer keeps the input.
[[noreturn]] inline void Fail(const char* target, const std::string& what) {
  std::fprintf(stderr, "\n%s: %s\n", target, what.c_str());
  std::fflush(stderr);
  abort();
}

// A private folder that becomes the current directory for the whole run and is removed
// at its end. Memory-backed where the system has one, since saves flush to disk.
inline const std::string& EnterScratchFolder(const char* tag) {
  static const std::string folder = [tag] {
    std::error_code ec;
    std::filesystem::path base = "/dev/shm";
    if (!std::filesystem::is_directory(base, ec) || access(base.c_str(), W_OK) != 0) {
      base = std::filesystem::temp_directory_path();
    }
    std::string tmpl = (base / (std::string("tarkino-") + tag + "-XXXXXX")).string();
    if (mkdtemp(tmpl.data()) == nullptr) Fail(tag, "no scratch folder");
    std::filesystem::current_path(tmpl);
    static std::string removeAtExit;
    removeAtExit = tmpl;
    atexit(+[] {
      std::error_code e;
      std::filesystem::remove_all(removeAtExit, e);
    });
    return tmpl;
  }();
  std::filesystem::current_path(folder);
  return folder;
}

inline void WriteFile(const std::string& name, std::string_view bytes) {
  FILE* f = std::fopen(name.c_str(), "wb");
  if (f == nullptr) Fail("fuzz", "cannot write " + name);
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
    Fail("fuzz", "short write of " + name);
  }
  std::fclose(f);
}

}  // namespace fuzz_input
