// Shutdown and rescue hooks, and the program's end.
#include "platform/system/process.h"

#include <signal.h>

#include <array>
#include <cstdlib>

namespace platform {
namespace {

struct ProcessState {
  std::array<ShutdownHook, 8> hooks{};
  int count = 0;
  ShutdownHook rescue = nullptr;
};
ProcessState gProcess;

}  // namespace

void AddShutdownHook(ShutdownHook hook) {
  if (gProcess.count < static_cast<int>(gProcess.hooks.size())) gProcess.hooks[static_cast<size_t>(gProcess.count++)] = hook;
}

void SetRescueHook(ShutdownHook hook) { gProcess.rescue = hook; }
ShutdownHook CurrentRescueHook() { return gProcess.rescue; }

void RunRescueHook() {
  ShutdownHook h = gProcess.rescue;
  gProcess.rescue = nullptr;
  if (h) h();
}

void RunShutdownHooks() {
  while (gProcess.count > 0) {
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
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) signals.push_back(s);
  return signals;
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
