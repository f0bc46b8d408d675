// Names as students type them: which file a typed name stands for, found whatever its
// letter case, and what keeps a name from being a program's file.
#pragma once

#include <string>

namespace app {

// The base (folder part as typed, file part as found) of the one source on disk whose name
// is `base` + ".TRK" in another letter case, suffix included; empty when the name is spelled
// as on disk, or when no file or several files match it.
std::string OtherCaseBase(const std::string& base);

// Why a program's three files cannot be used under this base, as a message for a box
// (UTF-8); empty when they can: each is a regular file or absent, in a folder that exists.
std::string NameProblem(const std::string& base);

}  // namespace app
