// The three files of a program as the simulator reads them: the checks that tell which exist,
// and the loaders of the object image, the link map and the source listing.
#pragma once

#include <string>

#include "machine/machine.h"
#include "platform/files.h"
#include "program/program.h"

namespace program {

// Cuts ProgramName at its first "." and sets SourceExists by probing the source file.
void CheckSourceExists(Program& p);
// Sets IsAssembled: true when both the .OBJ and the .LNK file exist and belong to the text
// (ImageBelongsToText). Files that do not belong count as not assembled, unless they cannot be
// assembled again where they are; then ImageOlderThanText is set and they count as assembled.
// A failure to read them is fatal, as a probe's is.
void CheckAssembled(Program& p);
// Whether the object image and link map come from the text as it is now. The times answer
// only when they show the text older than both files and the image not older than the link
// map: a clock that keeps whole seconds (or coarser) never shows a later save as older. Any
// other times, or times that cannot be read, leave it to the content: the text assembled in
// memory must give exactly the two files (no text at all says nothing against them). `failure` is the code of a file that could not be
// read on the way (then `belongs` is false).
struct Belonging {
  bool belongs = false;
  platform::IoResult failure = platform::kIoOk;
};
Belonging ImageBelongsToText(const std::string& source, const std::string& object, const std::string& link);
// Fills the machine's memory from the first 512 words of p's .OBJ file; CP := 0.
void LoadObjectImage(const Program& p, machine::MachineState& m);
// Reads the whole .LNK file into the link map; a length that is not a multiple of 5 is a
// short read.
void LoadLinkMap(Program& p);
// Reads the source file into the listing, its first 50 characters per line; an empty file
// gives one empty line.
void LoadSourceListing(Program& p);

}  // namespace program
