// The fault plan's layer: the count of operations and the failure it plans.
#include "tests/doubles/fault_plan.h"

#include <cerrno>

namespace platform {
namespace {

struct FaultState {
  FaultPlan plan;
  uint64_t count = 0;
  bool triggered = false;
};
FaultState gFaults;

// Counts before comparing, so operations are numbered from 1, and a failAt of 0 plans no failure
// but still counts. With failAt 3 the third operation fails, and with persistent each later one
// too.
bool Fails() {
  ++gFaults.count;
  const FaultPlan& p = gFaults.plan;
  if (p.failAt == 0) return false;
  const bool hit = p.persistent ? gFaults.count >= p.failAt : gFaults.count == p.failAt;
  if (hit) gFaults.triggered = true;
  return hit;
}
// A short write is reported as EIO, and the plan's own error is then not used.
IoResult Failure() {
  if (gFaults.plan.kind == FaultKind::ShortWrite) return IoResultFromErrno(EIO);
  return IoResultFromErrno(gFaults.plan.error);
}
bool WritesShort() { return gFaults.plan.kind == FaultKind::ShortWrite; }
int FailureError() { return gFaults.plan.kind == FaultKind::ShortWrite ? EIO : gFaults.plan.error; }

bool RefusesUnnamed() { return gFaults.plan.unnamedRefused; }
bool WholeSeconds() { return gFaults.plan.wholeSecondTimes; }

const FileLayer kLayer{Fails, Failure, WritesShort, FailureError, RefusesUnnamed, WholeSeconds};

}  // namespace

// Replaces the whole state, so the count and the triggered flag of an earlier plan do not carry
// over.
void SetFaultPlan(const FaultPlan& plan) {
  gFaults = FaultState{};
  gFaults.plan = plan;
  SetFileLayer(&kLayer);
}
void ClearFaults() { SetFaultPlan(FaultPlan{}); }
uint64_t FileOperationCount() { return gFaults.count; }
bool FaultTriggered() { return gFaults.triggered; }

}  // namespace platform
