// Names as students type them: which file a typed name stands for, found whatever its
// letter case, and what keeps a name from being a program's file.
#pragma once

#include <string>
#include <vector>

namespace app {

// The bases (folder part as typed, file part as found) of the files in the base's folder
// whose name is `base` + ".TRK" ignoring the letter case of the file part; the exact
// spelling is not among them.
std::vector<std::string> OtherCaseBases(const std::string& base);

// Why a program's three files cannot be used under this base, as a message for a box
// (UTF-8); empty when they can: each is a regular file or absent, in a folder that exists.
std::string NameProblem(const std::string& base);

}  // namespace app
