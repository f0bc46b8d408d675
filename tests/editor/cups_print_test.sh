#!/bin/sh
# Printing for real: a private CUPS scheduler (its own configuration, spool and socket in a
# scratch folder) with a raw queue whose backend copies every job byte for byte. The editor
# prints through lp and through lpr, and prints with no printer at all.
# Usage: cups_print_test.sh EDITOR_PRINT_PROBE
set -eu
probe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; [ -f "$T/log/error_log" ] && tail -n 30 "$T/log/error_log"; exit 1; }

command -v cupsd >/dev/null 2>&1 || skip "cupsd is not installed (Debian package cups-daemon)"
for tool in lp lpr lpadmin lpstat; do
  command -v "$tool" >/dev/null 2>&1 || fail "$tool is missing (packages cups-client, cups-bsd)"
done

T=$(mktemp -d)
cupsd_pid=
cleanup() {
  [ -n "$cupsd_pid" ] && kill "$cupsd_pid" 2>/dev/null && wait "$cupsd_pid" 2>/dev/null
  rm -rf "$T"
}
trap cleanup EXIT
chmod 700 "$T"
mkdir -p "$T/conf" "$T/spool" "$T/cache" "$T/log" "$T/state" "$T/tmp" "$T/bin/backend" \
  "$T/out" "$T/home" "$T/work" "$T/lpr-only"
ln -s /usr/lib/cups/daemon "$T/bin/daemon"
[ -d /usr/lib/cups/notifier ] && ln -s /usr/lib/cups/notifier "$T/bin/notifier"

# The backend: with no arguments it names its device; with a job it copies the bytes.
cat > "$T/bin/backend/capture" <<'BACKEND'
#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct capture "Unknown" "Job capture"'; exit 0; fi
dir=${DEVICE_URI#capture:}
if [ -n "${6:-}" ]; then cat "$6"; else cat; fi > "$dir/job-$1.part" && mv "$dir/job-$1.part" "$dir/job-$1"
BACKEND
chmod 700 "$T/bin/backend/capture"

cat > "$T/conf/cupsd.conf" <<CONF
Listen $T/cups.sock
LogLevel info
WebInterface No
Browsing No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
cat > "$T/conf/cups-files.conf" <<CONF
ServerRoot $T/conf
StateDir $T/state
CacheDir $T/cache
RequestRoot $T/spool
TempDir $T/tmp
ServerBin $T/bin
DataDir /usr/share/cups
AccessLog $T/log/access_log
ErrorLog $T/log/error_log
PageLog $T/log/page_log
Printcap $T/printcap
ServerKeychain $T/ssl
CreateSelfSignedCerts no
Sandboxing relaxed
CONF
if [ "$(id -u)" -eq 0 ]; then
  echo "SystemGroup root" >> "$T/conf/cups-files.conf"
fi

export CUPS_SERVER="$T/cups.sock" HOME="$T/home"
unset PRINTER LPDEST 2>/dev/null || true

cupsd -f -c "$T/conf/cupsd.conf" -s "$T/conf/cups-files.conf" > "$T/log/cupsd.out" 2>&1 &
cupsd_pid=$!
# Wait for the scheduler to answer, or for it to end.
tries=0
until lpstat -r 2>/dev/null | grep -q 'is running'; do
  if ! kill -0 "$cupsd_pid" 2>/dev/null; then
    cat "$T/log/cupsd.out"
    [ -f "$T/log/error_log" ] && tail -n 5 "$T/log/error_log"
    if [ "$(id -u)" -ne 0 ]; then skip "cupsd cannot run here without root"; fi
    # The scheduler's configuration is this script's own: a scheduler that cannot start is
    # something this machine cannot give, not a fault of the program.
    skip "cupsd could not start on this machine (its messages are above)"
  fi
  tries=$((tries + 1))
  [ "$tries" -lt 600 ] || fail "cupsd did not answer within a minute"
  sleep 0.1
done

# The source: every kind of line end, code page 437 letters, trailing blanks, a line
# longer than the editor keeps, an empty line, and a last line without an end.
long=$(printf '%0100d' 0 | tr 0 x)
kept=$(printf '%077d' 0 | tr 0 x)
write_source() {
  printf 'uno\r\n  dos  \rtres\n\202\244 e\r\n%s\r\n\r\nfin' "$long" > "$T/work/P.TRK"
}
# The job is UTF-8: é and ñ as their characters.
printf 'uno\r\n  dos  \r\ntres\r\n\303\251\303\261 e\r\n%s\r\n\r\nfin\r\n' "$kept" > "$T/expected"

run_probe() {  # PATH for the spooler lookup, expected answer
  (cd "$T/work" && PATH="$1" "$probe" P) > "$T/probe.out" || fail "the probe failed"
  grep -qx "failure-box=$2" "$T/probe.out" || fail "expected failure-box=$2, got $(cat "$T/probe.out")"
  # F1 left the text as it was; Home, Z and F2 show that editing went on and saved.
  head -c 4 "$T/work/P.TRK" | grep -q '^Zuno' || fail "editing did not go on after F1"
}

wait_for_jobs() {  # count
  tries=0
  while [ "$(find "$T/out" -name 'job-*' ! -name '*.part' | wc -l)" -lt "$1" ]; do
    tries=$((tries + 1))
    [ "$tries" -lt 600 ] || fail "no job reached the printer within a minute"
    sleep 0.1
  done
}

# 1. No printer: the scheduler runs but has no destination.
write_source
run_probe "$PATH" no-printer
[ -z "$(ls "$T/out")" ] || fail "a job came without a printer"
echo "ok: no printer gives the box that says so, and editing goes on"

# 2. A raw queue as the default printer, through lp.
lpadmin -p capture -E -v "capture:$T/out" 2>/dev/null || fail "lpadmin could not add the printer"
lpadmin -d capture || fail "lpadmin could not make the printer the default"
write_source
run_probe "$PATH" no
wait_for_jobs 1
job=$(find "$T/out" -name 'job-*' ! -name '*.part')
cmp "$job" "$T/expected" || { od -c "$job" | head -20; fail "the job through lp differs"; }
echo "ok: lp job is the buffer's lines with CR LF"

# 3. Where only lpr exists.
ln -s "$(command -v lpr)" "$T/lpr-only/lpr"
write_source
run_probe "$T/lpr-only" no
wait_for_jobs 2
[ "$(find "$T/out" -name 'job-*' ! -name '*.part' | wc -l)" -eq 2 ] || fail "one F1 must make one job"
for job in $(find "$T/out" -name 'job-*' ! -name '*.part'); do
  cmp "$job" "$T/expected" || fail "the job through lpr differs"
done
echo "ok: lpr job is the same"
