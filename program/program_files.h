// The three files of a program as the simulator reads them: the checks that tell which exist,
// and the loaders of the object image, the link map and the source listing.
#pragma once

#include <string>

#include "machine/machine.h"
#include "program/program.h"

namespace program {

// Cuts ProgramName at its first "." and sets SourceExists by probing the source file.
void CheckSourceExists(Program& p);
// Sets IsAssembled: true when both the .OBJ and the .LNK file exist and belong to the text:
// the .TRK is not newer than either of them and the .OBJ is not older than the .LNK (equal
// times are fine). Files that do not belong count as not assembled, unless they cannot be
// assembled again where they are; then ImageOlderThanText is set and they count as assembled.
void CheckAssembled(Program& p);
// Whether the times of the three files say the object image and link map come from the text
// as it is now; a time that cannot be read gives no answer against them.
bool ImageBelongsToText(const std::string& source, const std::string& object, const std::string& link);
// Fills the machine's memory from the first 512 words of p's .OBJ file; CP := 0.
void LoadObjectImage(const Program& p, machine::MachineState& m);
// Reads the whole .LNK file into the link map; a length that is not a multiple of 5 is a
// short read.
void LoadLinkMap(Program& p);
// Reads the source file into the listing, its first 50 characters per line; an empty file
// gives one empty line.
void LoadSourceListing(Program& p);

}  // namespace program
