#!/usr/bin/env bash
# Runs the README's grading loop as a teacher would, with the built tools on the PATH: on a
# copy of the examples it must print the README's table; on programs that loop or run long,
# rows that say so.
set -euo pipefail
readme=$1 examples=$2 tools=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export LC_ALL=C.UTF-8 PATH="$tools:$PATH"

# The fenced block after each marker comment.
block() { awk -v mark="$1" 'index($0, mark) { found = 1; next }
  found && /^```/ { if (inside) exit; inside = 1; next }
  inside { print }' "$readme"; }
block '<!-- grading example' >"$scratch/grade.sh"
block '<!-- grading table' >"$scratch/want.txt"
[ -s "$scratch/grade.sh" ] && [ -s "$scratch/want.txt" ] || { echo "README: grading example not found"; exit 1; }

mkdir "$scratch/examples"
cp "$examples"/*.TRK "$scratch/examples/"
(cd "$scratch/examples" && bash "$scratch/grade.sh") >"$scratch/got.txt"
diff -u "$scratch/want.txt" "$scratch/got.txt"

# A branch to itself, a count that needs more than the limit, a source with a missing END.
mkdir "$scratch/more"
printf '        BR   /0\r\n        END\r\n' >"$scratch/more/BUCLE.TRK"
printf 'L       LD   /N\r\n        DEC\r\n        ST   /N\r\n        BZ   /F\r\n        BR   /L\r\n' >"$scratch/more/LARGO.TRK"
printf 'F       LD   /K\r\n        DEC\r\n        ST   /K\r\n        BZ   /H\r\n        BR   /L\r\n' >>"$scratch/more/LARGO.TRK"
printf 'H       HALT\r\nN       DATA 0\r\nK       DATA 10\r\n        END\r\n' >>"$scratch/more/LARGO.TRK"
printf '        HALT\r\n' >"$scratch/more/SINFIN.TRK"
(cd "$scratch/more" && bash "$scratch/grade.sh") >"$scratch/got.txt"
# The count of a loop is where it became certain, which is the engine's to find.
grep -Eq '^BUCLE +0  BUCLE +0 +[1-9][0-9]*$' "$scratch/got.txt" || { cat "$scratch/got.txt"; exit 1; }
grep -v '^BUCLE ' "$scratch/got.txt" >"$scratch/rest.txt"
cat >"$scratch/want.txt" <<'TABLE'
PROGRAMA    ERRORES  RESULTADO       A    PASOS
LARGO             0  LIMITE        483   100000
SINFIN            1  -               -        -
TABLE
diff -u "$scratch/want.txt" "$scratch/rest.txt"
echo "grading example: tables as expected"
