// The offer of a rescued text when the editor opens a program that has rescue files.
#pragma once

#include <string>

#include "editor/text_buffer.h"

namespace editor {

// When rescue files of the program lie beside its source and the newest is newer than the
// source, says so in a box and offers to load it. On yes the rescued text replaces the
// editor's as unsaved changes (the source stays as it is until the user saves) and the
// window shows it from the top. True when the text was replaced.
bool OfferRescue(Editor& e, const std::string& base, const std::string& sourceFile);

// The name as shown in a box: printable 7-bit characters, any other byte as "?".
std::string ShownName(const std::string& name);

}  // namespace editor
