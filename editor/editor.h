// The editor as the rest of the program sees it.
#pragma once

namespace editor {

// Edits ProgramName.TRK until the user leaves; sets StartOver before it returns.
void RunEditor();

}  // namespace editor
