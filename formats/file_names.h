// The names of a program's three files: one base name and a suffix each, found on disk
// whatever their case; and which open failures mean that a file is not there.
#pragma once

#include <string>
#include <string_view>

#include "platform/system/files.h"

namespace formats {

inline constexpr std::string_view kSourceSuffix = ".TRK";  // the source text
inline constexpr std::string_view kObjectSuffix = ".OBJ";  // the memory image
inline constexpr std::string_view kLinkSuffix = ".LNK";    // the link map

// A file's name as the program writes it: the base and the suffix in capitals.
inline std::string SpelledFileOf(const std::string& baseName, std::string_view suffix) {
  return baseName + std::string(suffix);
}

// The files a base stands for. A name finds its file whatever the letter case of the file
// part, suffix included (the DOS programs this one follows knew no case): the spelled name
// when it exists or when no single other spelling does, else the one on disk.
inline std::string SourceFileOf(const std::string& baseName) {
  return platform::FileIgnoringCase(SpelledFileOf(baseName, kSourceSuffix));
}
inline std::string ObjectFileOf(const std::string& baseName) {
  return platform::FileIgnoringCase(SpelledFileOf(baseName, kObjectSuffix));
}
inline std::string LinkFileOf(const std::string& baseName) {
  return platform::FileIgnoringCase(SpelledFileOf(baseName, kLinkSuffix));
}

// A file or a folder on its path that does not exist: no failure for a probe, only an answer.
inline bool Absent(platform::IoResult r) {
  return r == platform::kIoFileNotFound || r == platform::kIoPathNotFound;
}

}  // namespace formats
