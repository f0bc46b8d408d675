// The end of the program: one way out that puts the terminal back and leaves no keys behind.
#pragma once

#include <vector>

namespace platform {

// Called by EndProgram and by the signal handlers before the program ends, newest first.
// Each must be safe to run once from a signal handler's context of the program's one thread.
using ShutdownHook = void (*)();
void AddShutdownHook(ShutdownHook hook);
// Called when the program is told to end from outside (hang-up, termination, interrupt):
// a place to rescue unsaved work before the shutdown hooks run. One at a time.
void SetRescueHook(ShutdownHook hook);
// The rescue standing ready, if any.
ShutdownHook CurrentRescueHook();
void RunRescueHook();
void RunShutdownHooks();

// The signals that end a program by default and come from outside it (hang-up, termination,
// interrupt, quit, the user and real-time signals, timers, a broken pipe): the terminal
// backend rescues and shuts down on each, and a rescue holds them while its data changes.
// The signals of a crash (SIGSEGV and the like) and SIGXFSZ (a write then fails as a value)
// are not among them. Allocates: call it outside signal handlers.
std::vector<int> OutsideEndingSignals();

// Runs the shutdown hooks and ends the program with the exit code.
[[noreturn]] void EndProgram(int exitCode);

}  // namespace platform
