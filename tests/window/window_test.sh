#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the built standalone app on a private X server, finds its window, takes screenshots, clicks
# GENERATE and checks that the step grid changed, then quits the app the way Ctrl+C would and
# checks that it exits cleanly.
#
#   window_test.sh <standalone app> <folder for the screenshots>
#
# The screenshots are window-before.png, window-after.png (after GENERATE) and window-editor.png
# (the editor alone, after GENERATE) in the folder. The
# host's content scaling (150 %, 200 %) is checked by the host test and the editor's own tests.
set -euo pipefail

app="$1"
out="$2"

if [ -z "${CHOPWELL_WINDOW_TEST_INNER:-}" ]; then
    for tool in xvfb-run xdotool import compare convert; do
        command -v "$tool" >/dev/null || { echo "window test: $tool is missing (scripts/setup installs it)"; exit 1; }
    done
    mkdir -p "$out"
    export CHOPWELL_WINDOW_TEST_INNER=1
    exec xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" "$0" "$@"
fi

before="$out/window-before.png"
after="$out/window-after.png"
rm -f "$before" "$after"

# A private home, so that no saved settings of a previous run (window position, audio device) count.
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

HOME="$home" "$app" >"$out/window-app.log" 2>&1 &
pid=$!

fail() {
    echo "window test: $*"
    kill -KILL "$pid" 2>/dev/null || true
    exit 1
}

wid=""
for _ in $(seq 1 150); do
    wid="$(xdotool search --onlyvisible --name '^Kavo Chopwell$' 2>/dev/null | head -n 1 || true)"
    [ -n "$wid" ] && break
    kill -0 "$pid" 2>/dev/null || fail "the app exited before its window appeared"
    sleep 0.2
done
[ -n "$wid" ] || fail "no window named Kavo Chopwell appeared"

eval "$(xdotool getwindowgeometry --shell "$wid")" # WIDTH, HEIGHT, X, Y
editor_w=1160
editor_h=790
echo "window $wid: ${WIDTH}x${HEIGHT} at $X,$Y (editor ${editor_w}x${editor_h} expected)"
[ "$WIDTH" -ge "$editor_w" ] && [ "$HEIGHT" -ge "$editor_h" ] \
    || fail "the window (${WIDTH}x${HEIGHT}) is smaller than the editor (${editor_w}x${editor_h})"
[ "$WIDTH" -le $((editor_w + 16)) ] || fail "the window is wider than the editor and its frame"

# The editor sits at the bottom of the window, under the app's title bar, centred across.
ox=$(( (WIDTH - editor_w) / 2 ))
oy=$(( HEIGHT - editor_h - (WIDTH - editor_w) / 2 ))

# x, y, w, h of an editor rectangle, in window pixels.
area() { echo "$3x$4+$((ox + $1))+$((oy + $2))"; }
point() { echo "$((ox + $1)) $((oy + $2))"; }

# The pointer starts in the middle of the screen, which may be over a widget with a tooltip: park it
# on the header, where nothing shows one, and let the first frames settle.
read -r hx hy <<<"$(point 600 60)"
xdotool mousemove --window "$wid" "$hx" "$hy"
sleep 1.5
import -window "$wid" "$before"

# GENERATE is at 890, 484, 120 x 28 in the editor.
read -r gx gy <<<"$(point 950 498)"
xdotool mousemove --window "$wid" "$gx" "$gy"
sleep 0.3
xdotool click 1
sleep 0.3
# Back to the header, so the button's hover highlight does not count in the second picture.
xdotool mousemove --window "$wid" "$hx" "$hy"

# On a busy machine the repaint can take a while: look again until the grid has changed.
grid="$(area 232 382 640 126)"
changed=0
for _ in $(seq 1 20); do
    sleep 0.5
    import -window "$wid" "$after"
    changed=$(compare -metric AE "$before[$grid]" "$after[$grid]" null: 2>&1 || true)
    changed="${changed%% *}"
    changed="${changed%.*}"
    [ "$changed" -gt 200 ] 2>/dev/null && break
done
echo "step grid: $changed pixels changed"
[ "$changed" -gt 200 ] 2>/dev/null || fail "clicking GENERATE did not change the step grid"

# The header strip is the theme's colour right below the title bar (the editor really is there).
header="$(convert "$after" -crop "$(area 600 4 1 1)" -depth 8 -format '%[hex:p{0,0}]' info:)"
case "$header" in
    181C21*) ;;
    *) fail "expected the editor's header colour 181C21 at the top of the editor, found $header" ;;
esac

# The editor alone, without the app's title bar: the picture the README shows (docs/window.png).
convert "$after" -crop "$(area 0 0 1160 790)" +repage "$out/window-editor.png"

kill -INT "$pid"
for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the app did not quit within 10 s"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "the app exited with status $status"
echo "window test: passed; screenshots in $out"
