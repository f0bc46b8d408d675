// The .LNK file: the link map, one 5-byte record a source line that ties the line to the
// address it was read at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/link_record.h"
#include "platform/system/files.h"

namespace formats {

// The longest link map a reader takes: four million lines, far beyond any source the editor
// or the assembler handles in a session, and small enough to read at once.
constexpr uint64_t kMostLinkMapBytes = (uint64_t{4} << 20) * kLinkRecordBytes;

// Reads the whole link map `name`, opened for reading only, into `records`; a length that is
// not a multiple of 5, or beyond kMostLinkMapBytes, is a short read. On failure `records` is
// left as it was and the file is closed.
platform::IoResult ReadLinkMap(const std::string& name, std::vector<LinkRecord>& records);

// Starts the link map that replaces `name` when `file` is closed whole.
platform::IoResult CreateLinkMap(const std::string& name, platform::RecordFile& file);
// Appends `records`, in one write.
platform::IoResult WriteLinkRecords(platform::RecordFile& file, const std::vector<LinkRecord>& records);

}  // namespace formats
