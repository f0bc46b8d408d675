// Rescue of unsaved work when the program is told to end from outside: numbered rescue files
// beside the source (or in the user's state folder), written from a signal handler, the
// signals held while the work is being changed, and finding the rescues again later.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The rescue names of a program whose files are `base` + ".TRK" and so on: number 0 is
// base.SAV, 1 to 9 base.SA1 to base.SA9, 10 to 99 base.S10 to base.S99.
constexpr int kRescueNames = 100;
std::string RescueFileName(const std::string& base, int number);

// Where rescues go when the program's folder cannot take them: $XDG_STATE_HOME/tarkino
// (an absolute XDG_STATE_HOME only), else ~/.local/state/tarkino. Empty when neither is known.
std::string StateFolder();

// Prepares the rescue of the program `base` (a path without extension), so that
// WriteRescue needs nothing a signal handler may not do. Call it outside any handler.
void PrepareRescue(const std::string& base);
// Writes the lines to the first free rescue name beside the source; where none can be
// made there (the folder is read-only, full, gone), to the first free one of the same
// names in the state folder, making it first. Never overwrites a file, never writes
// through a link; each line is followed by CR LF, and a file that could not be written whole
// is removed. Uses only open, write, fsync, close, unlink and mkdir, so it may run inside a
// signal handler (the lines must not be changing meanwhile). True when the text was written.
bool WriteRescue(const std::vector<std::string>& lines);
// The file the last WriteRescue wrote ("" when none), for tests and reports.
std::string LastRescuePath();

struct RescueFile {
  std::string path;
  int64_t modified = 0;  // nanoseconds since the epoch
};
// The rescue files beside the source `base` that are regular files (not links), newest
// first (by modification time; a higher number first when the times are equal).
std::vector<RescueFile> RescuesOf(const std::string& base);

// The rescues of the program `base` wherever they lie: beside the source, and those of the
// state folder written for this same source (by its absolute path); newest first.
std::vector<RescueFile> RescuesFor(const std::string& base);
// The source (absolute, without extension) a rescue in the state folder was written for;
// "" when it does not say.
std::string RescueOwner(const std::string& rescuePath);

// Whether the student has answered an offer of this rescue (taken or declined it); an
// answered rescue is kept but not offered again. The record lives in the state folder.
bool RescueAnswered(const RescueFile& f);
void MarkRescueAnswered(const RescueFile& f);

// Writes the lines as a rescue of the program prepared last, in the state folder only (for
// a text that its own folder refused). True when written; LastRescuePath says where.
bool WriteStateRescue(const std::vector<std::string>& lines);

// The rescues in the state folder that wait for an answer (never taken nor declined),
// oldest first, each with the source it was written for ("" when it does not say).
struct StateRescue {
  std::string path;
  std::string owner;
};
std::vector<StateRescue> PendingStateRescues();


// Defers every signal that ends the program while data that a rescue reads is being
// changed; a signal that came meanwhile is delivered by the release. Not nested.
void HoldTerminationSignals();
void ReleaseTerminationSignals();

}  // namespace platform
