// The editor as the rest of the program sees it: its entry, its screen and its commands.
#pragma once

#include <string>
#include <vector>

#include "assembler/assembler.h"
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
// Assembles the lines of base.TRK as they read back from the file and writes base.LNK and
// base.OBJ beside it; the source's errors go to `errors`. Returns the first failing file
// operation's result, or 0.
platform::IoResult AssembleFiles(const std::string& base, std::vector<assembler::ErrorEntry>& errors);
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
