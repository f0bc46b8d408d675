// Program name rule and what the checks found of its files.
#include "program/program_name.h"

#include "formats/file_names.h"

namespace program {
namespace {
// Keeps the one program name of the process; the file names are derived from it at each call,
// never stored. Cutting comes first: uncut, "P.TRK" would itself be the base.
ProgramNameState gNames;
}

void ResetProgramNames() { gNames = ProgramNameState{}; }
FileFlags& Flags() { return gNames.flags; }
std::string& ProgramName() { return gNames.ProgramName; }

void CutProgramName() {
  const size_t dot = gNames.ProgramName.find('.');
  if (dot != std::string::npos) gNames.ProgramName.resize(dot);
}

// A name under 8 characters comes back whole, an empty one empty.
std::string BaseName() { return gNames.ProgramName.substr(0, 8); }
std::string SourceFileName() { return formats::SourceFileOf(BaseName()); }
std::string ObjectFileName() { return formats::ObjectFileOf(BaseName()); }
std::string LinkFileName() { return formats::LinkFileOf(BaseName()); }

}  // namespace program
