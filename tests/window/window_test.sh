#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the built standalone app on a private X server, finds its window, takes screenshots, clicks
# GENERATE and checks that the step grid changed; then works the window with the keyboard (undo,
# Space, the step keys, Tab and its focus ring), paints steps by dragging and undoes the stroke,
# and opens a step menu with Ctrl-click; then quits the app the way Ctrl+C would and checks that it
# exits cleanly.
#
#   window_test.sh <standalone app> <folder for the screenshots>
#
# The screenshots are window-before.png, window-after.png (after GENERATE) and window-editor.png
# (the editor alone, after GENERATE) in the folder, and window-keys-*.png, window-drag-*.png and
# window-menu.png of the later steps. The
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

# The number of pixels in which an editor rectangle differs between two screenshots. The window
# repaints only what changed, and the renderer places a gradient's steps by the origin of the area
# it repaints, so an antialiased edge can come out a step or two apart from an earlier frame: only
# a difference of more than 2 % counts.
differing() {
    local n
    n=$(compare -metric AE -fuzz 2% "$2[$1]" "$3[$1]" null: 2>&1 || true)
    n="${n%% *}"
    echo "${n%.*}"
}
# Takes screenshots into $4 until the rectangle $2 differs from the picture $3 in more than $5
# pixels ("differs") or in at most $5 pixels ("matches"); prints the last count.
await() {
    local mode="$1" region="$2" reference="$3" shot="$4" limit="$5" n=""
    for _ in $(seq 1 20); do
        sleep 0.3
        import -window "$wid" "$shot"
        n="$(differing "$region" "$reference" "$shot")"
        if [ "$mode" = differs ]; then
            [ "$n" -gt "$limit" ] 2>/dev/null && { echo "$n"; return 0; }
        else
            [ "$n" -le "$limit" ] 2>/dev/null && { echo "$n"; return 0; }
        fi
    done
    echo "$n"
    return 1
}
park() { xdotool mousemove --window "$wid" "$hx" "$hy"; }
key() { xdotool key --clearmodifiers "$@"; }
# The centre of step i (1 to 16) of the grid at 232, 382: cells 34 wide at 39 (i - 1) + 7 ((i - 1) div 4).
step_x() { echo $((232 + 39 * ($1 - 1) + 7 * (($1 - 1) / 4) + 17)); }
step_y=452
playbutton="$(area 1010 12 136 32)"
previous="$(area 486 8 38 40)"

# The click on GENERATE gave the window the keyboard focus. Ctrl+Z takes the new pattern back.
key ctrl+z
n=$(await matches "$grid" "$before" "$out/window-keys-undo.png" 40) \
    || fail "Ctrl+Z did not undo GENERATE ($n pixels of the grid differ from before)"
echo "keys: Ctrl+Z undid GENERATE"

# Space plays (PLAY becomes STOP) and stops again.
key space
n=$(await differs "$playbutton" "$before" "$out/window-keys-play.png" 40) || fail "Space did not start PLAY"
key space
n=$(await matches "$playbutton" "$before" "$out/window-keys-stopped.png" 0) || fail "Space did not stop PLAY"
echo "keys: Space plays and stops"

# Home and Delete make step 1 a rest; End selects step 16, where the stroke below ends too.
key Home
key Delete
key End
sleep 0.5
dragbefore="$out/window-drag-before.png"
import -window "$wid" "$dragbefore"

# A stroke from step 1 to step 16 paints the selected slice into every step it crosses (the
# events skip cells, and it wanders below the row); one Ctrl+Z takes the whole stroke back.
read -r x1 y1 <<<"$(point "$(step_x 1)" "$step_y")"
xdotool mousemove --window "$wid" "$x1" "$y1"
sleep 0.2
xdotool mousedown 1
for i in 3 7 10 14 16; do
    read -r x y <<<"$(point "$(step_x "$i")" $((step_y + 10 * (i % 3))))"
    xdotool mousemove --window "$wid" "$x" "$y"
    sleep 0.1
done
xdotool mouseup 1
park
n=$(await differs "$grid" "$dragbefore" "$out/window-drag-painted.png" 1500) \
    || fail "dragging across the steps painted only $n pixels of the grid"
echo "drag: the stroke changed $n pixels of the grid"
key ctrl+z
n=$(await matches "$grid" "$dragbefore" "$out/window-drag-undone.png" 40) \
    || fail "one Ctrl+Z did not take back the whole stroke ($n pixels differ)"
echo "drag: one Ctrl+Z took the stroke back"

# Ctrl-click on a step opens its menu (at the pointer) and paints nothing; Escape closes it. The
# step is the selected one, so the selection outline stays where it was.
read -r x y <<<"$(point "$(step_x 16)" "$step_y")"
xdotool mousemove --window "$wid" "$x" "$y"
sleep 0.2
xdotool keydown ctrl click 1 keyup ctrl
menuarea="$(area $(($(step_x 16) - 10)) $((step_y - 10)) 180 110)"
n=$(await differs "$menuarea" "$dragbefore" "$out/window-menu.png" 1500) || fail "Ctrl-click opened no step menu"
key Escape
park
n=$(await matches "$grid" "$dragbefore" "$out/window-menu-closed.png" 40) \
    || fail "Ctrl-click changed the steps ($n pixels differ)"
echo "menu: Ctrl-click opens the step menu and paints nothing"

# Tab from the window focuses its first control, "<", with a focus ring; a click elsewhere takes
# the ring away.
key Tab
n=$(await differs "$previous" "$dragbefore" "$out/window-keys-tab.png" 20) || fail "Tab showed no focus ring on <"
xdotool click 1
n=$(await matches "$previous" "$dragbefore" "$out/window-keys-tab-gone.png" 0) \
    || fail "the focus ring stayed on < after a click elsewhere ($n pixels)"
echo "keys: Tab shows the focus ring, a click takes it away"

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
