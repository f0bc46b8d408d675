// The current program's name, the names of its three files, and what the checks found of them.
#pragma once

#include <string>

namespace program {

struct FileFlags {
  bool SourceExists = false;  // the source file is there (the editor creates it when not)
  bool IsAssembled = false;   // both the object image and the link map are there
};

struct ProgramNameState {
  std::string ProgramName;  // up to 12 characters as typed; no "." once cut
  FileFlags flags;
};
void ResetProgramNames();

FileFlags& Flags();
std::string& ProgramName();
// Cuts ProgramName at its first ".".
void CutProgramName();
// The first 8 characters of ProgramName: the base of the three file names.
std::string BaseName();
// base + ".TRK", ".OBJ", ".LNK", each as found on disk whatever its letter case
std::string SourceFileName();
std::string ObjectFileName();
std::string LinkFileName();

}  // namespace program
