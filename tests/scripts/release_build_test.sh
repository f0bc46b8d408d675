#!/usr/bin/env bash
# The programs as scripts/run.sh builds them (Release, -O3, every warning an error) build,
# and the compiler has nothing to say: a newcomer's first build is clean. GCC 12 warns at -O3
# only, so the test build cannot see these; a file that warns fails to compile here, so the
# check holds on every later, incremental build of the same folder too. scripts/test.sh runs
# it on run.sh's own folder, so that one Release build serves the user and the check.
#
#   release_build_test.sh LOG BUILD_COMMAND [ARGUMENT...]
#
# The build's whole output goes to LOG; its warnings and errors are shown when it fails.
set -uo pipefail
log=$1
shift
mkdir -p "$(dirname "$log")"
"$@" >"$log" 2>&1
status=$?
if [ "$status" -ne 0 ] || grep -q 'warning:' "$log"; then
  grep -E -A3 'warning:|error:' "$log" | head -n 60
  echo "FAIL: the release build of the programs is not clean (exit $status; the full output is in $log)"
  exit 1
fi
echo "release build of the programs: clean"
