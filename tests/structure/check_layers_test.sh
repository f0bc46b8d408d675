#!/bin/sh
# The layer check on small trees of its own: a clean tree passes; an include against the
# direction, a folder missing from the table, a table that runs both ways, a system header
# outside platform/ each fail, named.
set -u
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

printf 'top: low\nlow:\n' >"$work/layers.txt"
mkdir -p "$work/tree/top" "$work/tree/low" "$work/tree/tests"
printf '#include "low/a.h"\n#include "top/b.h"\n#include <vector>\n' >"$work/tree/top/b.cpp"
printf '#include "top/b.h"\n' >"$work/tree/tests/t.cpp"
printf '// nothing\n' >"$work/tree/low/a.h"
out=$(python3 "$check" "$work/layers.txt" "$work/tree") || fail "clean tree refused: $out"

printf '#pragma once\n\n#include "top/b.h"\n' >"$work/tree/low/a.h"
out=$(python3 "$check" "$work/layers.txt" "$work/tree") && fail "upward include passed"
echo "$out" | grep -q '^low/a.h:3: low/ includes top/b.h' || fail "upward include not named: $out"
printf '// nothing\n' >"$work/tree/low/a.h"

mkdir -p "$work/tree/new"
printf '#include "low/a.h"\n' >"$work/tree/new/c.cpp"
out=$(python3 "$check" "$work/layers.txt" "$work/tree") && fail "unlisted folder passed"
echo "$out" | grep -q 'new/c.cpp: folder new/ is not in the layer table' || fail "unlisted folder not named: $out"
rm -r "$work/tree/new"

printf 'top: low\nlow: top\n' >"$work/layers.txt"
out=$(python3 "$check" "$work/layers.txt" "$work/tree") && fail "two-way table passed"
echo "$out" | grep -q 'low may include top, listed above it' || fail "two-way table not named: $out"
printf 'top: low\nlow:\n' >"$work/layers.txt"
for header in unistd.h sys/stat.h signal.h termios.h; do
  printf '#include <%s>\n' "$header" >"$work/tree/top/b.cpp"
  out=$(python3 "$check" "$work/layers.txt" "$work/tree") && fail "<$header> outside platform/ passed"
  echo "$out" | grep -q "^top/b.cpp:1: top/ includes <$header>" || fail "<$header> not named: $out"
done
printf '#include <vector>\n#include <sys_thing.h>\n' >"$work/tree/top/b.cpp"
out=$(python3 "$check" "$work/layers.txt" "$work/tree") || fail "a standard header refused: $out"
mkdir -p "$work/tree/platform"
printf 'platform:\ntop: low\nlow:\n' >"$work/layers.txt"
printf '#include <unistd.h>\n#include <sys/wait.h>\n' >"$work/tree/platform/p.cpp"
printf '#include <unistd.h>\n' >"$work/tree/tests/t.cpp"
out=$(python3 "$check" "$work/layers.txt" "$work/tree") || fail "system headers in platform/ or tests/ refused: $out"
echo "layer check: all cases as expected"
