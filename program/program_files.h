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
  // The object image and link map are older than the text, and cannot be made again
  // where they are (a read-only folder): they load, with a notice.
  bool ImageOlderThanText = false;
};
ProgramFilesState& ProgramFiles();
// Gives up the link map and the listing; also their share of the release of all memory.
void ResetProgramFiles();

// Cuts ProgramName at its first "." and sets SourceExists by probing the source file.
void CheckSourceExists();
// Sets IsAssembled: true when both the .OBJ and the .LNK file exist and belong to the text:
// the .TRK is not newer than either of them and the .OBJ is not older than the .LNK (equal
// times are fine). Files that do not belong count as not assembled, unless they cannot be
// assembled again where they are; then ImageOlderThanText is set and they count as assembled.
void CheckAssembled();
// Whether the times of the three files say the object image and link map come from the text
// as it is now; a time that cannot be read gives no answer against them.
bool ImageBelongsToText(const std::string& source, const std::string& object, const std::string& link);
// Fills the machine's memory from the first 512 words of the .OBJ file; CP := 0.
void LoadObjectImage();
// Reads the whole .LNK file into the link map; a length that is not a multiple of 5 is a
// short read.
void LoadLinkMap();
// Reads the source file into the listing, its first 50 characters per line; an empty file
// gives one empty line.
void LoadSourceListing();

}  // namespace program
