// The program's name rule and the names of its three files.
#pragma once

#include <string>

#include "program/program.h"

namespace program {

// A name cut at its first ".".
std::string CutAtDot(const std::string& name);
// The first 8 characters of a cut name: the base of the three file names.
std::string BaseOfName(const std::string& name);

// Cuts ProgramName at its first ".".
void CutProgramName(Program& p);
// The first 8 characters of p's name: the base of the three file names.
std::string BaseName(const Program& p);
// base + ".TRK", ".OBJ", ".LNK", each as found on disk whatever its letter case
std::string SourceFileName(const Program& p);
std::string ObjectFileName(const Program& p);
std::string LinkFileName(const Program& p);

}  // namespace program
