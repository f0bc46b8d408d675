// The program being worked on: its name as typed, what the checks found of its three files, and
// the link map and listing loaded from them. One record, held by whoever works on the program.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "formats/link_map.h"

namespace program {

// Characters of each source line that the listing keeps.
constexpr size_t kListingLineLength = 50;

struct FileFlags {
  bool SourceExists = false;  // the source file is there (the editor creates it when not)
  bool IsAssembled = false;   // both the object image and the link map are there
};

struct ProgramFilesState {
  std::vector<formats::LinkRecord> LinkMap;  // in file order; LinkCount is its size
  std::vector<std::string> SourceListing;    // line 1 first, code page 437
  // The object image and link map are older than the text, and cannot be made again
  // where they are (a read-only folder): they load, with a notice.
  bool ImageOlderThanText = false;
};

struct Program {
  std::string ProgramName;  // up to 12 characters as typed; no "." once cut
  FileFlags flags;
  ProgramFilesState files;
};

// Gives up the link map and the listing, storage and all.
void ResetProgramFiles(ProgramFilesState& files);

}  // namespace program
