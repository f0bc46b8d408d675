// The three files of a program as the simulator reads them: the checks that tell which exist,
// and the loaders of the object image, the link map and the source listing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "formats/link_map.h"

namespace program {

// Characters of each source line that the listing keeps.
constexpr size_t kListingLineLength = 50;

struct ProgramFilesState {
  std::vector<formats::LinkRecord> LinkMap;  // in file order; LinkCount is its size
  std::vector<std::string> SourceListing;    // line 1 first, code page 437
};
ProgramFilesState& ProgramFiles();
// Gives up the link map and the listing; also their share of the release of all memory.
void ResetProgramFiles();

// Cuts ProgramName at its first "." and sets SourceExists by probing the source file.
void CheckSourceExists();
// Sets IsAssembled: true when both the .OBJ and the .LNK file exist.
void CheckAssembled();
// Fills the machine's memory from the first 512 words of the .OBJ file; CP := 0.
void LoadObjectImage();
// Reads the whole .LNK file into the link map; a length that is not a multiple of 5 is a
// short read.
void LoadLinkMap();
// Reads the source file into the listing, its first 50 characters per line; an empty file
// gives one empty line.
void LoadSourceListing();

}  // namespace program
