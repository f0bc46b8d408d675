// Rescue of unsaved work when the program is told to end from outside: writing a new file
// from a signal handler, and holding those signals while the work is being changed.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Creates `path` only when no file of that name exists, and writes the lines into it, each
// followed by CR LF. Uses only open, write, close and unlink, so it may run inside a
// signal handler (the lines must not be changing meanwhile). A file that could not be
// written whole is removed. True when the file was written.
bool WriteNewTextExclusive(const char* path, const std::vector<std::string>& lines);

// Defers hang-up, termination, interrupt and quit while data that a rescue reads is being
// changed; a signal that came meanwhile is delivered by the release. Not nested.
void HoldTerminationSignals();
void ReleaseTerminationSignals();

}  // namespace platform
