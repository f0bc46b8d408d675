// Program name rule and the file names it gives.
#include "program/program_name.h"

#include "formats/file_names.h"

namespace program {

// Derives the three file names from ProgramName on each call through one shared base, so they
// follow a changed name; only the cut at the dot is stored.
std::string CutAtDot(const std::string& name) { return name.substr(0, name.find('.')); }
std::string BaseOfName(const std::string& name) { return name.substr(0, 8); }

// Without a dot, find gives npos and substr keeps the whole name, so a repeated cut changes
// nothing.
void CutProgramName(Program& p) { p.ProgramName = CutAtDot(p.ProgramName); }
std::string BaseName(const Program& p) { return BaseOfName(p.ProgramName); }
std::string SourceFileName(const Program& p) { return formats::SourceFileOf(BaseName(p)); }
std::string ObjectFileName(const Program& p) { return formats::ObjectFileOf(BaseName(p)); }
std::string LinkFileName(const Program& p) { return formats::LinkFileOf(BaseName(p)); }

}  // namespace program
