// The three files of a program as the simulator reads them: the checks that tell which exist,
// and the loaders of the object image, the link map and the source listing. Each returns its
// I/O result (0 for success), which the caller checks.
#pragma once

#include <cstddef>
#include <string>

#include "machine/machine.h"
#include "platform/system/files.h"
#include "program/program.h"

namespace program {

// Existence probes: `exists` when the file opens (it is closed again); a missing file or
// folder is no failure (result 0, not existing); any other result is returned.
[[nodiscard]] platform::IoResult ProbeTextFile(const std::string& name, bool& exists);
[[nodiscard]] platform::IoResult ProbeRecordFile(const std::string& name, size_t recordSize, bool& exists);

// Cuts ProgramName at its first "." and sets SourceExists by probing the source file.
[[nodiscard]] platform::IoResult CheckSourceExists(Program& p);
// Sets IsAssembled: true when both the .OBJ and the .LNK file exist and belong to the text
// (ImageBelongsToText). Files that do not belong count as not assembled, unless they cannot be
// assembled again where they are; then ImageOlderThanText is set and they count as assembled.
// A failure to read them is returned, as a probe's is.
[[nodiscard]] platform::IoResult CheckAssembled(Program& p);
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
[[nodiscard]] platform::IoResult LoadObjectImage(const Program& p, machine::MachineState& m);
// Reads the whole .LNK file into the link map; a length that is not a multiple of 5 is a
// short read.
[[nodiscard]] platform::IoResult LoadLinkMap(Program& p);
// Reads the source file into the listing, its first 50 characters per line; an empty file
// gives one empty line.
[[nodiscard]] platform::IoResult LoadSourceListing(Program& p);

}  // namespace program
