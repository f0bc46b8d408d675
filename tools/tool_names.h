// What the command-line tools share: the program's name rule on a path, and names echoed safely.
#pragma once

#include <string>
#include <string_view>

#include "program/program_name.h"
#include "tools/text_safety.h"

namespace tools {

constexpr std::string_view kNoSuchFileText = "No existe el fichero ";

// The program's name rule applies to the file's own name; a folder before it stays.
// Leaves ProgramName set, so program::BaseName() is the rule's result.
inline std::string BaseNameOf(const std::string& argument) {
  const size_t slash = argument.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : argument.substr(0, slash + 1);
  program::ProgramName() = argument.substr(folder.size());
  program::CutProgramName();
  return folder + program::BaseName();
}

}  // namespace tools
