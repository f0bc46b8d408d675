// The colours of the fields of a source line in the editor's window.
#pragma once

#include <cstdint>
#include <string_view>

#include "editor/syntax.h"

namespace editor {

// The foreground colour of a field on the window's black.
uint8_t ColourOf(SpanKind kind);

// Writes a window row (code page 437) at the cursor: each field in its colour, the rest in
// the normal attribute, which is current again afterwards.
void WriteRowInColours(std::string_view row);

}  // namespace editor
