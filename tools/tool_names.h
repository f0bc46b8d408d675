// What the command-line tools share: the program's name rule on a path, and names echoed safely.
#pragma once

#include <string>
#include <string_view>

#include "program/program_name.h"
#include "tools/text_safety.h"

namespace tools {

constexpr std::string_view kNoSuchFileText = "No existe el fichero ";

// The program's name rule applies to the file's own name; a folder before it stays.
inline std::string BaseNameOf(const std::string& argument) {
  const size_t slash = argument.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : argument.substr(0, slash + 1);
  return folder + program::BaseOfName(program::CutAtDot(argument.substr(folder.size())));
}

// Whether a base from BaseNameOf names no program: nothing is left after its folder.
inline bool NamesNoProgram(const std::string& base) { return base.empty() || base.back() == '/'; }

}  // namespace tools
