// The three files of a program as the simulator reads them: the checks that tell which exist,
// and the loaders of the object image, the link map and the source listing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "platform/files.h"

namespace program {

// One record of the .LNK file: 5 bytes, LineNo and Address little-endian, then HoldsWord.
struct LinkRecord {
  uint16_t LineNo = 0;   // 1-based source line
  uint16_t Address = 0;  // the location counter when the line was read
  uint8_t HoldsWord = 0; // 1 if the line produced a word at Address
};
constexpr size_t kLinkRecordBytes = 5;
constexpr size_t kObjectWordBytes = 2;
// Characters of each source line that the listing keeps.
constexpr size_t kListingLineLength = 50;

struct ProgramFilesState {
  std::vector<LinkRecord> LinkMap;         // in file order; LinkCount is its size
  std::vector<std::string> SourceListing;  // line 1 first, code page 437
};
ProgramFilesState& ProgramFiles();
// Gives up the link map and the listing; also their share of the release of all memory.
void ResetProgramFiles();

// Cuts ProgramName at its first "." and sets SourceExists by probing the source file.
void CheckSourceExists();
// Sets IsAssembled: true when both the .OBJ and the .LNK file exist.
void CheckAssembled();
// Reads the first 512 words of the object image `name`, opened for reading only, into
// `memory`; fewer than 512 is a short read. On any failure `memory` is left as it was, the
// file is closed and the code of the first failure is the answer.
platform::IoResult ReadObjectImage(const std::string& name,
                                   std::array<machine::Word12, machine::kMemoryWords>& memory);
// Fills the machine's memory from the first 512 words of the .OBJ file; CP := 0.
void LoadObjectImage();
// Reads the whole .LNK file into the link map; a length that is not a multiple of 5 is a
// short read.
void LoadLinkMap();
// Reads the source file into the listing, its first 50 characters per line; an empty file
// gives one empty line.
void LoadSourceListing();

}  // namespace program
