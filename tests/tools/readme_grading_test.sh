#!/usr/bin/env bash
# Runs the README's grading example as a teacher would, with the built tools on the PATH: in a
# copy of the examples, its cases file and its commands must print the README's lines, and the
# spreadsheet report must hold the same grades.
set -euo pipefail
readme=$1 examples=$2 tools=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export LC_ALL=C.UTF-8 PATH="$tools:$PATH"

# The fenced block after each marker comment.
block() { awk -v mark="$1" 'index($0, mark) { found = 1; next }
  found && /^```/ { if (inside) exit; inside = 1; next }
  inside { print }' "$readme"; }
block '<!-- grading cases' >"$scratch/MULT.CAS"
block '<!-- grading example' >"$scratch/grade.sh"
block '<!-- grading table' >"$scratch/want.txt"
block '<!-- grading moodle' >"$scratch/want-moodle.csv"
for part in MULT.CAS grade.sh want.txt want-moodle.csv; do
  [ -s "$scratch/$part" ] || { echo "README: grading example has no $part"; exit 1; }
done

cp -r "$examples" "$scratch/examples"
(cd "$scratch" && bash grade.sh) >"$scratch/got.txt"
diff -u "$scratch/want.txt" "$scratch/got.txt"
tr -d '\r' <"$scratch/moodle.csv" | diff -u "$scratch/want-moodle.csv" -

# The CSV, read by Python's csv module, agrees with the lines.
python3 - "$scratch/notas.csv" "$scratch/got.txt" <<'PY'
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1], newline='', encoding='utf-8')))
lines = open(sys.argv[2], encoding='utf-8').read().splitlines()
summary, last = rows.pop(), lines.pop()
assert summary['estado'] == 'resumen' and last.endswith('nota media ' + summary['nota']), (summary, last)
assert [r['carpeta'] for r in rows] == [l.split(':')[0] for l in lines], rows
for r, l in zip(rows, lines):
    assert l.endswith('total: %s de %s | nota %s' % (r['aciertos'], r['casos'], r['nota'])) or \
        ('total: %s de %s, %s instrucciones | nota %s' % (r['aciertos'], r['casos'], r['instrucciones'], r['nota'])) in l, (r, l)
    for case in ('3 por 4', 'por cero', 'grande', 'sorpresa'):
        if r[case]:
            assert '%s: %s, %s instrucciones' % (case, r[case], r[case + ' (instrucciones)']) in l, (r, l)
PY
# The students' folders hold only what the commands put there.
[ "$(cd "$scratch/clase" && find . -type f | sort | tr '\n' ' ')" = "./Rosa Díaz_4711_assignsubmission_file_/MULT.TRK ./ana/MULT.TRK ./luis/MULT.TRK ./marta/MULT.TRK ./pablo/mult.trk " ] ||
  { find "$scratch/clase"; exit 1; }
echo "grading example: lines and report as the README shows them"
