// The three files of a program as the simulator reads them: the checks that tell which exist,
// and the loaders of the object image, the link map and the source listing. Each returns its
// I/O result (0 for success), which the caller checks.
#pragma once

#include <cstddef>
#include <string>

#include "machine/machine.h"
#include "platform/files.h"
#include "program/program.h"

namespace program {

// Existence probes: `exists` when the file opens (it is closed again); a missing file or
// folder is no failure (result 0, not existing); any other result is returned.
[[nodiscard]] platform::IoResult ProbeTextFile(const std::string& name, bool& exists);
[[nodiscard]] platform::IoResult ProbeRecordFile(const std::string& name, size_t recordSize, bool& exists);

// Cuts ProgramName at its first "." and sets SourceExists by probing the source file.
[[nodiscard]] platform::IoResult CheckSourceExists(Program& p);
// Sets IsAssembled: true when both the .OBJ and the .LNK file exist and belong to the text:
// the .TRK is not newer than either of them and the .OBJ is not older than the .LNK (equal
// times are fine). Files that do not belong count as not assembled, unless they cannot be
// assembled again where they are; then ImageOlderThanText is set and they count as assembled.
[[nodiscard]] platform::IoResult CheckAssembled(Program& p);
// Whether the times of the three files say the object image and link map come from the text
// as it is now; a time that cannot be read gives no answer against them.
bool ImageBelongsToText(const std::string& source, const std::string& object, const std::string& link);
// Fills the machine's memory from the first 512 words of p's .OBJ file; CP := 0.
[[nodiscard]] platform::IoResult LoadObjectImage(const Program& p, machine::MachineState& m);
// Reads the whole .LNK file into the link map; a length that is not a multiple of 5 is a
// short read.
[[nodiscard]] platform::IoResult LoadLinkMap(Program& p);
// Reads the source file into the listing, its first 50 characters per line; an empty file
// gives one empty line.
[[nodiscard]] platform::IoResult LoadSourceListing(Program& p);

}  // namespace program
