#!/bin/sh
# The README's pictures of the data path view and of the simulator after a step back, made
# from the real program so they cannot go stale: the sixel view in xterm at its default size
# (80 x 25 cells of the 6 x 13 font, a text area of 484 x 329 pixels) on an X server of its
# own, and the braille view as text, captured from tmux. Both show the sample session's R on
# ADD /Y, at "Fin ciclo Oo". The simulator screen after three steps of SUMA and a B is taken
# in xterm the same way.
# The browser edition's pictures (the phone layout, the help panel) come from the page in
# build-web/site in headless Chromium (scripts/web_screenshots.py).
#   scripts/screenshots.sh [BUILD_DIR]     (default: build; needs xvfb, xterm, imagemagick, tmux)
#   scripts/screenshots.sh --web           only the browser edition's (builds it first)
set -eu
if [ "${1:-}" = "--web" ]; then
  root=$(cd "$(dirname "$0")/.." && pwd)
  "$root/scripts/web.sh" --build-only >/dev/null
  exec /usr/bin/python3 "$root/scripts/web_screenshots.py" "$root/build-web/site" "$root/docs/images"
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
tarkino=$build/app/tarkino
asm=$build/tools/tarkino-asm
keys="python3 $root/scripts/xtest_keys.py"
for tool in Xvfb xterm import tmux python3; do
  command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing" >&2; exit 2; }
done
[ -x "$tarkino" ] && [ -x "$asm" ] || { echo "screenshots: build tarkino and tarkino-asm in $build first" >&2; exit 2; }

work=$(mktemp -d)
xvfb_pid=
xterm_pid=
session=tarkino-screenshots-$$
cleanup() {
  [ -n "$xterm_pid" ] && kill "$xterm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  tmux kill-session -t "$session" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM
cp "$root/examples/SUMA.TRK" "$work/"
(cd "$work" && "$asm" SUMA >/dev/null)

# Waits (up to 10 s) until the command succeeds.
wait_for() {
  i=0
  until "$@" >/dev/null 2>&1; do
    i=$((i + 1))
    [ "$i" -le 100 ] || { echo "screenshots: gave up waiting for: $*" >&2; exit 1; }
    sleep 0.1
  done
}

# ---- sixel in xterm ----
display=
for n in 91 92 93 94 95 96 97 98 99; do
  [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  sleep 0.5
  if kill -0 "$xvfb_pid" 2>/dev/null; then display=":$n"; break; fi
  xvfb_pid=
done
[ -n "$display" ] || { echo "screenshots: no display for Xvfb" >&2; exit 1; }
wait_for xdpyinfo -display "$display"
# xterm as a VT340 shows sixel graphics; at its default font, 80 x 25 is 484 x 329 pixels.
(cd "$work" && DISPLAY=$display exec xterm -ti vt340 -geometry 80x25+0+0 -e "$tarkino" 2>/dev/null) &
xterm_pid=$!
wait_for sh -c "xwininfo -display $display -root -tree | grep -q '\"tarkino\"'"
sleep 1
$keys "$display" "{Return}" "{pause}" SUMA "{Return}" "{pause}" a "{pause}" r "{pause}" \
  "{Return}" "{pause}" "{Return}" "{pause}" "{Return}" "{pause}" "{pause}"
import -display "$display" -window root -crop 484x329+0+0 +repage "$root/docs/images/datapath-sixel-xterm.png"
kill "$xterm_pid" 2>/dev/null || true
xterm_pid=

# ---- going back, in xterm ----
# The simulator after three steps of SUMA and a B: the word the ST had written, put back, and
# CP drawn apart, and the count of instructions on the register line.
(cd "$work" && DISPLAY=$display exec xterm -geometry 80x25+0+0 -e "$tarkino" 2>/dev/null) &
xterm_pid=$!
wait_for sh -c "xwininfo -display $display -root -tree | grep -q '\"tarkino\"'"
sleep 1
$keys "$display" "{Return}" "{pause}" SUMA "{Return}" "{pause}" a "{pause}" a "{pause}" a "{pause}" \
  b "{pause}" "{pause}"
import -display "$display" -window root -crop 484x329+0+0 +repage "$root/docs/images/going-back-xterm.png"
kill "$xterm_pid" 2>/dev/null || true
xterm_pid=

# ---- braille in tmux ----
tmux -u new-session -d -s "$session" -x 80 -y 25 \
  "cd '$work' && env -u DISPLAY -u WAYLAND_DISPLAY '$tarkino'; sleep 60"
pane() { tmux capture-pane -p -t "$session"; }
send() { tmux send-keys -t "$session" "$@"; sleep 0.5; }
wait_for sh -c "tmux capture-pane -p -t $session | grep -q 'Pulse <RC> para continuar'"
send Enter
send SUMA Enter
send a
send r Enter Enter Enter
wait_for sh -c "tmux capture-pane -p -t $session | grep -q 'Fin ciclo Oo'"
pane | sed 's/[[:space:]]*$//' > "$work/braille.txt"

# Into the README, between its markers.
awk -v file="$work/braille.txt" '
  /<!-- braille picture: begin -->/ { print; print "```text"; while ((getline line < file) > 0) print line; print "```"; skip = 1; next }
  /<!-- braille picture: end -->/ { skip = 0 }
  !skip { print }
' "$root/README.md" > "$work/README.md"
cp "$work/README.md" "$root/README.md"
echo "screenshots: docs/images/datapath-sixel-xterm.png, docs/images/going-back-xterm.png and the braille picture in README.md"
if [ -d "$root/build-web/site" ]; then
  /usr/bin/python3 "$root/scripts/web_screenshots.py" "$root/build-web/site" "$root/docs/images"
else
  echo "screenshots: no build-web/site (scripts/web.sh --build-only), so no pictures of the page" >&2
fi
