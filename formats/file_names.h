// The names of a program's three files: one base name and a suffix each; and which open
// failures mean that a file is not there.
#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"

namespace formats {

inline constexpr std::string_view kSourceSuffix = ".TRK";  // the source text
inline constexpr std::string_view kObjectSuffix = ".OBJ";  // the memory image
inline constexpr std::string_view kLinkSuffix = ".LNK";    // the link map

inline std::string SourceFileOf(const std::string& baseName) { return baseName + std::string(kSourceSuffix); }
inline std::string ObjectFileOf(const std::string& baseName) { return baseName + std::string(kObjectSuffix); }
inline std::string LinkFileOf(const std::string& baseName) { return baseName + std::string(kLinkSuffix); }

// A file or a folder on its path that does not exist: no failure for a probe, only an answer.
inline bool Absent(platform::IoResult r) {
  return r == platform::kIoFileNotFound || r == platform::kIoPathNotFound;
}

}  // namespace formats
