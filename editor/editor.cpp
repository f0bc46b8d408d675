// The editor's entry. Being written: for now it only hands control back to the main loop.
#include "editor/editor.h"

#include "program/program_name.h"

namespace editor {

void RunEditor() { program::Flags().StartOver = true; }

}  // namespace editor
