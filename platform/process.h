// The end of the program: one way out that puts the terminal back and leaves no keys behind.
#pragma once

namespace platform {

// Called by EndProgram and by the signal handlers before the program ends, newest first.
// Each must be safe to run once from a signal handler's context of the program's one thread.
using ShutdownHook = void (*)();
void AddShutdownHook(ShutdownHook hook);
// Called when the program is told to end from outside (hang-up, termination, interrupt):
// a place to rescue unsaved work before the shutdown hooks run. One at a time.
void SetRescueHook(ShutdownHook hook);
void RunRescueHook();
void RunShutdownHooks();

// Runs the shutdown hooks and ends the program with the exit code.
[[noreturn]] void EndProgram(int exitCode);

}  // namespace platform
