// The program's spine: the main loop that asks for a program, offers the editor and hands an
// assembled program to the simulator, with its prompts and the way into the editor.
#pragma once

#include "app/session.h"
#include "editor/text_buffer.h"
#include "program/program.h"

namespace app {

// Passes until one ends the program; the caller then ends it.
void MainLoop(Session& s);

// What the user chose at a prompt of the main loop: the source is there, the editor, another
// program, or the end.
enum class Answer { HasSource, Edit, Another, End };
// The name prompt; an empty name ends the program. A new name is offered the editor.
Answer AskFileName(program::Program& p);
// The offer of the editor for a source that is not assembled.
Answer AskNotAssembled();
// Releases all dynamic memory, runs the editor, then takes back the screen.
void EditProgram(Session& s);
// The same, the editor starting from a rescued text as unsaved changes.
void EditProgram(Session& s, editor::TextBuffer* rescued);
// The source file's name behind "Programa :" on row 25.
void ShowProgramName(const program::Program& p);

}  // namespace app
