#!/usr/bin/env bash
# release_build_test.sh on stand-in builds: it passes a build that succeeds in silence and
# fails one that fails or that warns, naming the warning, whatever the exit code says.
#
#   release_check_test.sh RELEASE_BUILD_TEST
set -uo pipefail
check=$1
T=$(mktemp -d "${TMPDIR:-/tmp}/tarkino-release-check-XXXXXX")
trap 'rm -rf "$T"' EXIT
failures=0

# case | the stand-in build (a shell command) | expected exit | a line the check must print
cases=(
  "clean|echo '[100%] Built target tarkino'|0|release build of the programs: clean"
  "fails|echo 'machine/run.cpp:3:1: error: expected declaration'; exit 2|1|error: expected declaration"
  "warns|echo 'editor/editor.cpp:9:5: warning: unused variable [-Wunused-variable]'|1|warning: unused variable"
  "linker warns|echo 'ld: warning: creating DT_TEXTREL'; echo done|1|ld: warning: creating DT_TEXTREL"
  "warns then fails|echo 'a.cpp:1: warning: w' >&2; exit 1|1|a.cpp:1: warning: w"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name build expected line <<<"$entry"
  out=$(bash "$check" "$T/sub/$name.log" bash -c "$build" 2>&1)
  status=$?
  [ "$status" = "$expected" ] || { echo "FAIL [$name]: exit $status, not $expected: $out" >&2; failures=$((failures + 1)); }
  grep -qF -- "$line" <<<"$out" || { echo "FAIL [$name]: no line '$line' in: $out" >&2; failures=$((failures + 1)); }
  # The whole output is kept in the log, in a folder the check makes.
  grep -qF -- "$(bash -c "$build" 2>&1 | head -n1)" "$T/sub/$name.log" ||
    { echo "FAIL [$name]: the log lacks the build's output" >&2; failures=$((failures + 1)); }
done
[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "release_build_test.sh: all cases passed"
