#!/usr/bin/env bash
# The programs as scripts/run.sh builds them (Release, -O3, every warning an error) build,
# and the compiler has nothing to say: a newcomer's first build is clean. GCC 12 warns at -O3
# only, so the normal test build cannot see these; a file that warns fails to compile here,
# so the check holds on every later, incremental run too.
#
#   release_build_test.sh SOURCE_DIR WORK_DIR
set -uo pipefail
source=$1 work=$2
log="$work.log"
if ! cmake -S "$source" -B "$work" -DCMAKE_BUILD_TYPE=Release -DTARKINO_BUILD_TESTS=OFF \
    -DTARKINO_BUILD_BENCH=OFF >"$log" 2>&1; then
  cat "$log"
  echo "FAIL: the release build does not configure"
  exit 1
fi
cmake --build "$work" -j4 >"$log" 2>&1
status=$?
if [ "$status" -ne 0 ] || grep -q 'warning:' "$log"; then
  grep -E 'warning:|error:|inlined from .* at '"$source"'|^'"$source" "$log" | head -n 60
  echo "FAIL: the release build of the programs is not clean (the full output is in $log)"
  exit 1
fi
echo "release build of the programs: clean"
