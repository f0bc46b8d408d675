// The lines of the opening notice that say how a file from another editor was converted.
#pragma once

#include <string>
#include <vector>

#include "editor/text_buffer.h"

namespace editor {

// Appends what the loading converted (UTF-8, its byte order mark, TABs, characters written
// in another form or without one) and how the text will be saved; nothing for a file that
// needed no conversion.
void AppendConversionNotice(const LoadReport& loaded, std::vector<std::string>& lines);

}  // namespace editor
