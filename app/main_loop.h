// The program's spine: the main loop that asks for a program, offers the editor and hands an
// assembled program to the simulator, with its prompts and the way into the editor.
#pragma once

namespace app {

// Passes until one ends without StartOver; the caller then ends the program.
void MainLoop();
// The name prompt; an empty name ends the program. A new name is offered the editor.
void AskFileName();
// The offer of the editor for a source that is not assembled.
void AskNotAssembled();
// Releases all dynamic memory, runs the editor, then takes back the screen.
void EditProgram();
// The source file's name behind "Programa :" on row 25.
void ShowProgramName();

}  // namespace app
