// The pair of files an assembly leaves beside its source: the link map (.LNK) and the object
// image (.OBJ), written in the order that never leaves an image beside another link map.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "formats/link_record.h"
#include "formats/object_image.h"
#include "platform/system/files.h"

namespace formats {

using ObjectWords = std::array<machine::Word12, kObjectWords>;

// Writes an assembly's files for base.TRK: base.LNK from `linkMap` always, then, with
// `passOneErrors`, deletes it again; base.OBJ from `image` when there is one (an assembly
// without any error), otherwise any base.OBJ is deleted. An older base.OBJ goes before the
// new base.LNK takes its place, and each file is written beside its name and renamed over it
// only when complete, so an assembly that a file failure stops never leaves the object image
// of another link map, nor a partial file. Returns the first failing file operation's
// result, or 0.
platform::IoResult WriteAssemblyFiles(const std::string& baseName, const std::vector<LinkRecord>& linkMap,
                                      bool passOneErrors, const ObjectWords* image);

}  // namespace formats
