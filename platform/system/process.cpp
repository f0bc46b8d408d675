// Shutdown and rescue hooks, and the program's end.
#include "platform/system/process.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

namespace platform {
namespace {

// Keeps one rescue hook and a stack of up to eight shutdown hooks, and drains them on either way
// out. An outside signal runs the rescue, then the shutdown hooks, then dies by that same signal;
// a normal end runs only the shutdown hooks.
struct ProcessState {
  std::array<ShutdownHook, 8> hooks{};
  int count = 0;
  ShutdownHook rescue = nullptr;
};
ProcessState gProcess;
volatile sig_atomic_t gEnding = 0;

void OnOutsideEnding(int signal) {
  if (!gEnding) {
    gEnding = 1;
    RunRescueHook();
    RunShutdownHooks();
  }
  EndBySignal(signal);
}

}  // namespace

void EndBySignal(int signal) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(signal, &dfl, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  // Inside the handler this signal is still blocked, so without unblocking it the raise would stay
  // pending and the exit below would run instead.
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  _exit(128 + signal);  // in case the default action was to go on
}


void AddShutdownHook(ShutdownHook hook) {
  // A ninth hook is dropped silently.
  if (gProcess.count < static_cast<int>(gProcess.hooks.size())) gProcess.hooks[static_cast<size_t>(gProcess.count++)] = hook;
}

void SetRescueHook(ShutdownHook hook) { gProcess.rescue = hook; }
ShutdownHook CurrentRescueHook() { return gProcess.rescue; }

void RunRescueHook() {
  ShutdownHook h = gProcess.rescue;
  // Cleared before the call, so a rescue that is interrupted or re-entered does not start twice.
  gProcess.rescue = nullptr;
  if (h) h();
}

void RunShutdownHooks() {
  while (gProcess.count > 0) {
    // The count drops before the hook runs, so a signal arriving midway continues with the
    // remaining hooks instead of repeating this one.
    ShutdownHook h = gProcess.hooks[static_cast<size_t>(--gProcess.count)];
    if (h) h();
  }
}

std::vector<int> OutsideEndingSignals() {
  std::vector<int> signals = {SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGPIPE,
                              SIGALRM,   SIGVTALRM, SIGPROF, SIGIO, SIGPWR,  SIGXCPU};
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
  // SIGRTMIN and SIGRTMAX may be runtime values, hence a loop.
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) signals.push_back(s);
  return signals;
}

void EndOnOutsideSignals() {
  const std::vector<int> ending = OutsideEndingSignals();
  struct sigaction sa {};
  sa.sa_handler = OnOutsideEnding;
  // Every other ending signal waits while the hooks run; the first one decides the end.
  sigemptyset(&sa.sa_mask);
  for (const int s : ending) sigaddset(&sa.sa_mask, s);
  for (const int s : ending) sigaction(s, &sa, nullptr);
}

void WritesBeyondTheSizeLimitFail() {
#ifdef SIGXFSZ
  ::signal(SIGXFSZ, SIG_IGN);
#endif
}

void EndProgram(int exitCode) {
  RunShutdownHooks();
  std::exit(exitCode);
}

}  // namespace platform
