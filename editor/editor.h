// The editor as the rest of the program sees it: its entry, its screen and its commands.
#pragma once

#include <string>
#include <vector>

#include "assembler/assembler.h"
#include "editor/text_buffer.h"
#include "platform/system/files.h"
#include "program/program.h"

namespace editor {

// Edits the source file of `p` in `e` until the user leaves; the text is given up afterwards.
// Creates the file empty first when SourceExists is false.
void RunEditor(const program::Program& p, Editor& e);
// The same, starting from `rescued` (when given) as unsaved changes instead of offering
// the program's rescues: the text the student took when the program was opened.
void RunEditor(const program::Program& p, Editor& e, TextBuffer* rescued);
// The same in an editor of its own.
void RunEditor(const program::Program& p);
void RunEditor(const program::Program& p, TextBuffer* rescued);

void DrawEditorFrame();
void DrawKeyLegend(const program::Program& p);
// Keys until Esc and the save question after it.
void EditorLoop(const program::Program& p, Editor& e);

// Writes the text to the source file of `p`, replacing the old file only once the new one is
// complete. Returns the result of the first failing step; the old file is then unchanged.
platform::IoResult SaveText(const program::Program& p, Editor& e);
// Sends the text to the printer as one job.
platform::IoResult PrintText(const Editor& e);
// Assembles the lines of base.TRK as they read back from the file and writes base.LNK and
// base.OBJ beside it; the source's errors go to `errors`. Returns the first failing file
// operation's result, or 0.
platform::IoResult AssembleFiles(const std::string& base, std::vector<assembler::ErrorEntry>& errors);
// Saves, assembles and shows the result. False when the save failed (its box has been
// shown and nothing was assembled).
bool AssembleText(const program::Program& p, Editor& e);
// The error list, a page of 20 at a time, each left with Enter.
void ShowErrorList(const program::Program& p, const std::vector<assembler::ErrorEntry>& errors);
void ShowErrorHeader(const program::Program& p);

// What the editor tried when a file or the printer failed it; the editing goes on.
enum class Attempt { Save, Print, Read, Assemble };
// The box for a save, print or read that failed: what happened (never "FATAL": the program
// goes on), that the text is still in the editor, a key, and the screen as it was.
void ShowFailureBox(platform::IoResult code, Attempt attempt);
// The box for a failed save, with the ways out that keep the text: O saves it under another
// name beside the source, C as a copy in the state folder; each says where it went. Any other
// key goes back to the editor.
void ShowSaveFailure(const program::Program& p, const Editor& e, platform::IoResult code);

}  // namespace editor
