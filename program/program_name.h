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
// The base of p's three file names.
std::string BaseName(const Program& p);
std::string SourceFileName(const Program& p);  // base + ".TRK"
std::string ObjectFileName(const Program& p);  // base + ".OBJ"
std::string LinkFileName(const Program& p);    // base + ".LNK"

}  // namespace program
