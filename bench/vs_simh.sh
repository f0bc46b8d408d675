#!/usr/bin/env bash
# Side by side in one run: tarkino's fast run and Debian's SIMH PDP-8 simulator (package
# simh, program pdp8, throttling off), each on a countdown loop, as instructions per second.
#
#   bench/vs_simh.sh [BUILD_DIR] [REPETITIONS]
#
# BUILD_DIR holds bench/run_bench (default: the build folder this script was copied into,
# else the current folder). Build it with -DCMAKE_BUILD_TYPE=Release for figures that mean
# something. Each side runs REPETITIONS times (default 5); the script prints the median
# rate and the spread (lowest to highest) of each, the core count and the ratio.
#
# TARKINO: the countdown of bench/workloads.h, 4095 rounds of an inner loop (LD, DEC, ST,
# BZ, BR) that counts 4095 down to 0: about 84 million instructions in one run, with the
# keyboard poll and the watch for repeated states in place.
# PDP-8: the same nesting in the PDP-8's own countdown idiom, ISZ and JMP, three levels
# (4096 x 4096 x 8 rounds): 268 million instructions, counted by SIMH itself (SHOW TIME).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
if [ $# -ge 1 ]; then
  build=$1
elif [ -x "$here/run_bench" ]; then
  build=$(dirname "$here")
else
  build=.
fi
repetitions=${2:-5}
run_bench=$build/bench/run_bench
if [ ! -x "$run_bench" ]; then
  echo "no $run_bench: build the run_bench target first (cmake --build $build --target run_bench)" >&2
  exit 1
fi
pdp8=$(command -v pdp8 || true)
if [ -z "$pdp8" ]; then
  echo "no pdp8 program: install Debian's simh package" >&2
  exit 1
fi

# Prints "median lowest highest" of the numbers on standard input.
stats() {
  sort -g | awk '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.0f %.0f %.0f\n", m, v[1], v[NR] }'
}

# --- tarkino
tarkino_rates=$("$run_bench" --benchmark_filter='^RunBench/LongCountdown$' \
    --benchmark_repetitions="$repetitions" --benchmark_format=csv 2>/dev/null |
  awk -F, '$1 == "\"RunBench/LongCountdown\"" { print $7 }')
read -r tarkino tarkino_low tarkino_high < <(echo "$tarkino_rates" | stats)

# --- SIMH
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/countdown.simh" <<'EOF'
set nothrottle
d 200 2220
d 201 5200
d 202 2221
d 203 5200
d 204 2222
d 205 5200
d 206 7402
d 220 0
d 221 0
d 222 7770
g 200
show time
q
EOF
throttle=$(printf 'show throttle\nq\n' > "$work/throttle.simh" && "$pdp8" "$work/throttle.simh" 2>&1 |
  grep -i throttl | tail -1)
simh_rates=""
for ((i = 0; i < repetitions; i++)); do
  start=$(date +%s%N)
  out=$("$pdp8" "$work/countdown.simh" 2>&1)
  end=$(date +%s%N)
  count=$(echo "$out" | awk -F'\t' '/^Time:/ { print $2 }')
  if ! echo "$out" | grep -q 'HALT instruction' || [ -z "$count" ]; then
    echo "the PDP-8 countdown did not halt as it should:" >&2
    echo "$out" >&2
    exit 1
  fi
  simh_rates+="$(awk -v n="$count" -v ns=$((end - start)) 'BEGIN { printf "%.0f", n / (ns / 1e9) }')"$'\n'
done
read -r simh simh_low simh_high < <(printf '%s' "$simh_rates" | stats)

millions() { awk -v r="$1" 'BEGIN { printf "%.0f", r / 1e6 }'; }
echo "cores: $(nproc), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo "SIMH: $throttle; PDP-8 countdown of $count instructions"
printf 'tarkino  %6s M instructions/s  (spread %s to %s, %s runs)\n' "$(millions "$tarkino")" \
  "$(millions "$tarkino_low")" "$(millions "$tarkino_high")" "$repetitions"
printf 'SIMH     %6s M instructions/s  (spread %s to %s, %s runs)\n' "$(millions "$simh")" \
  "$(millions "$simh_low")" "$(millions "$simh_high")" "$repetitions"
awk -v a="$tarkino" -v b="$simh" 'BEGIN { printf "ratio    %.1f times SIMH\n", a / b }'
