// The current program's name, the names of its three files, and the main-loop flags.
#pragma once

#include <string>

namespace program {

struct MainLoopFlags {
  bool SourceExists = false;
  bool IsAssembled = false;
  bool StartOver = false;
  bool WantEditor = false;
  bool ProgramLoaded = false;
};

struct ProgramNameState {
  std::string ProgramName;  // up to 12 characters as typed; no "." once cut
  MainLoopFlags flags;
};
ProgramNameState& ProgramNames();
void ResetProgramNames();

MainLoopFlags& Flags();
std::string& ProgramName();
// Cuts ProgramName at its first ".".
void CutProgramName();
// The first 8 characters of ProgramName: the base of the three file names.
std::string BaseName();
std::string SourceFileName();  // base + ".TRK"
std::string ObjectFileName();  // base + ".OBJ"
std::string LinkFileName();    // base + ".LNK"

}  // namespace program
