#!/bin/sh
# The layer check on small trees of its own: a clean tree passes; an include against the
# direction, a folder missing from the table, a table that runs both ways, a system header
# outside platform/ each fail, named. Sub-folders of platform/: a pure one that includes a header
# outside the C++ standard library or a backend sub-folder, a sub-folder that includes its
# parent, a sub-folder missing from the table each fail, named; a folder that may include
# platform reaches every sub-folder.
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

# platform/ in sub-folders: top uses platform; platform/ holds the start above its backends.
printf 'top: platform\nplatform: platform/back platform/pure\nplatform/back: platform/pure\nplatform/pure (pure):\n' >"$work/layers.txt"
rm -rf "$work/tree/platform/p.cpp" "$work/tree/low"
mkdir -p "$work/tree/platform/pure" "$work/tree/platform/back"
printf '#include "platform/back/b.h"\n#include "platform/pure/p.h"\n#include "platform/start.h"\n' >"$work/tree/top/b.cpp"
printf '#include "platform/back/b.h"\n' >"$work/tree/platform/start.cpp"
printf '#include <unistd.h>\n#include <curses.h>\n#include "platform/pure/p.h"\n' >"$work/tree/platform/back/b.cpp"
printf '#include <vector>\n#include <cstdio>\n' >"$work/tree/platform/pure/p.cpp"
out=$(python3 "$check" "$work/layers.txt" "$work/tree") || fail "sub-folders as the table says refused: $out"
for header in unistd.h curses.h sys/stat.h; do
  printf '#include <vector>\n#include <%s>\n' "$header" >"$work/tree/platform/pure/p.cpp"
  out=$(python3 "$check" "$work/layers.txt" "$work/tree") && fail "<$header> in a pure sub-folder passed"
  echo "$out" | grep -q "^platform/pure/p.cpp:2: platform/pure/ includes <$header>, but it holds pure code" ||
    fail "<$header> in a pure sub-folder not named: $out"
done
printf '#include "platform/back/b.h"\n' >"$work/tree/platform/pure/p.cpp"
out=$(python3 "$check" "$work/layers.txt" "$work/tree") && fail "pure sub-folder including a backend passed"
echo "$out" | grep -q '^platform/pure/p.cpp:1: platform/pure/ includes platform/back/b.h, against the layers' ||
  fail "pure sub-folder including a backend not named: $out"
printf '#include "platform/start.h"\n' >"$work/tree/platform/pure/p.cpp"
out=$(python3 "$check" "$work/layers.txt" "$work/tree") && fail "sub-folder including its parent passed"
echo "$out" | grep -q '^platform/pure/p.cpp:1: platform/pure/ includes platform/start.h, against the layers' ||
  fail "sub-folder including its parent not named: $out"
printf '#include <vector>\n' >"$work/tree/platform/pure/p.cpp"
mkdir -p "$work/tree/platform/loose"
printf '// nothing\n' >"$work/tree/platform/loose/l.cpp"
out=$(python3 "$check" "$work/layers.txt" "$work/tree") && fail "unlisted sub-folder passed"
echo "$out" | grep -q '^platform/loose/l.cpp: folder platform/loose/ is not in the layer table' ||
  fail "unlisted sub-folder not named: $out"
echo "layer check: all cases as expected"
