#!/bin/sh
# The layer check on small trees of its own: a clean tree passes; an include against the
# direction, a folder missing from the table and a table that runs both ways each fail, named.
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
echo "layer check: all cases as expected"
