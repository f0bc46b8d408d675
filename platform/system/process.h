// The end of the program: one way out that puts the terminal back and leaves no keys behind;
// and the worker processes a tool shares a job among.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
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
// Ends the program by `signal` with its default action, as the shell expects (safe in a
// signal handler).
[[noreturn]] void EndBySignal(int signal);

// The signals that end a program by default and come from outside it (hang-up, termination,
// interrupt, quit, the user and real-time signals, timers, a broken pipe): the terminal
// backend rescues and shuts down on each, and a rescue holds them while its data changes.
// The signals of a crash (SIGSEGV and the like) and SIGXFSZ (a write then fails as a value)
// are not among them. Allocates: call it outside signal handlers.
std::vector<int> OutsideEndingSignals();

// For a program without the terminal backend (the tools): from now on each of the
// OutsideEndingSignals runs the rescue hook and the shutdown hooks, then ends the program by
// that same signal, as the shell expects. Allocates: call it outside signal handlers.
void EndOnOutsideSignals();

// From now on a write beyond the file-size limit (ulimit -f) fails with EFBIG, a full disk,
// instead of ending the program with SIGXFSZ; processes started later inherit it.
void WritesBeyondTheSizeLimitFail();

// Runs the shutdown hooks and ends the program with the exit code.
[[noreturn]] void EndProgram(int exitCode);

// ---- worker processes (not in the browser edition) ----
// A tool's job shared among child processes: each takes the next piece from a shared counter
// and sends what it found up a pipe of its own. Every signal that ends the parent from outside
// (OutsideEndingSignals) ends its workers too, after the parent's shutdown hooks; such a signal
// to a worker ends it at once; and a worker whose parent is gone by any way ends.

// A number in memory that a process and the workers it starts share.
struct SharedCounter {
  void* memory = nullptr;
};
bool MapSharedCounter(SharedCounter& counter);  // false: no shared memory
// 0, 1, 2, ... each number once across all the processes.
uint64_t TakeNextNumber(SharedCounter& counter);
void UnmapSharedCounter(SharedCounter& counter);

struct Worker {
  int pid = -1;
  int fd = -1;           // the parent's end of the pipe; -1 once the worker has closed it
  std::string received;  // bytes come up the pipe and not yet taken
};
// Runs in the worker with `out`, the write end of its pipe; the worker ends with code 0 after.
using WorkerBody = void (*)(void* context, int out);
// Starts up to `count` workers (fewer when the system gives no more pipes or processes);
// `workers` is the list of those started. The parent's ending signals end them from now on.
void StartWorkers(size_t count, WorkerBody body, void* context, std::vector<Worker>& workers);
// In a worker: all of `bytes` up the pipe; false when the parent no longer reads it.
bool SendToParent(int out, std::string_view bytes);
// In a worker: once `seconds` have passed, `record` (at most kLargestDeadlineRecord bytes, so
// that it goes up the pipe in one piece) is sent up `out` and the worker ends at once. Each
// call replaces the one before; 0 seconds disarms it.
constexpr size_t kLargestDeadlineRecord = 512;
void ArmWorkerDeadline(int out, unsigned seconds, std::string_view record);
// Waits until some worker sends bytes or closes its pipe, and appends what came to its
// `received`. False once every pipe is closed (or waiting itself fails).
bool ReceiveFromWorkers(std::vector<Worker>& workers);
// Waits until every worker has ended; the parent's ending signals no longer go to them.
void WaitForWorkers(std::vector<Worker>& workers);

// Whether the standard error output is a terminal (a progress line is shown only there).
bool ErrorOutputIsTerminal();
// The processors online, at least 1.
long ProcessorsOnline();

}  // namespace platform
