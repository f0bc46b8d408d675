// Fault injection for tests: a layer under the file operations that counts them and makes the
// one a plan names fail, once or from then on. Only tests and fuzz targets link it.
#pragma once

#include <cstdint>

#include "platform/system/files.h"

namespace platform {

enum class FaultKind {
  Errno,       // the operation fails with `error`
  ShortWrite,  // a write stores only part of its data; other operations fail with EIO
};
// Operation number `failAt` (from 1) fails.
struct FaultPlan {
  uint64_t failAt = 0;  // 0: no fault
  FaultKind kind = FaultKind::Errno;
  int error = 0;        // errno value for FaultKind::Errno
  bool persistent = false;
  // Plays a file system without unnamed temporary files (as some network and FUSE file
  // systems are): replacements take the named way.
  bool unnamedRefused = false;
  // Plays a file system whose clock keeps whole seconds (ext4 with small inodes, a FAT
  // stick, the browser's store): every file time comes cut to its second.
  bool wholeSecondTimes = false;
};
// Puts the layer under the file operations with this plan, the count at 0.
void SetFaultPlan(const FaultPlan& plan);
// The layer stays and counts, with no fault planned; the count restarts.
void ClearFaults();
uint64_t FileOperationCount();
// Whether the plan has made any operation fail since it was set.
bool FaultTriggered();

}  // namespace platform
