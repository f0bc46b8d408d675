// The editor as the rest of the program sees it: its entry, its screen and its commands.
#pragma once

#include "editor/text_buffer.h"
#include "platform/files.h"

namespace editor {

// Edits ProgramName.TRK until the user leaves. Creates the file empty first when SourceExists
// is false.
void RunEditor();

// The editor the program runs; reset gives up its text.
Editor& CurrentEditor();
void ResetEditor();

void DrawEditorFrame();
void DrawKeyLegend();
// Keys until Esc and the save question after it.
void EditorLoop(Editor& e);

// Writes the text to ProgramName.TRK, replacing the old file only once the new one is
// complete. Returns the result of the first failing step; the old file is then unchanged.
platform::IoResult SaveText(Editor& e);
// Sends the text to the printer as one job.
platform::IoResult PrintText(const Editor& e);
// Saves, assembles and shows the result. False when the save failed (its box has been
// shown and nothing was assembled).
bool AssembleText(Editor& e);
void ShowErrorList();
void ShowErrorHeader();

// What the editor tried when a file or the printer failed it; the editing goes on.
enum class Attempt { Save, Print, Read };
// The box for a save, print or read that failed: what happened (never "FATAL": the program
// goes on), that the text is still in the editor, a key, and the screen as it was.
void ShowFailureBox(platform::IoResult code, Attempt attempt);

}  // namespace editor
