#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window's size and the waveform's zoom in the real standalone app, on a private X server:
# switches to GRID 16, opens a file with a long name through the file dialog (typed with the
# keyboard), zooms the waveform with Ctrl + wheel, scrolls it with Shift + wheel and with a drag on
# the strip above it, fits it again with a double-click there, picks 200 % from the header's size
# menu (with the keyboard) and checks that the window grew, then zooms again at 200 %. A second start
# must open at 200 %, the size chosen last.
#
#   window_size_test.sh <standalone app> <folder for the screenshots> <an MP3 file>
#
# Screenshots (the editor alone) in the folder: size-grid-long-name-100.png, size-zoomed-100.png,
# size-grid-long-name-200.png, size-zoomed-200.png.
set -euo pipefail

app="$1"
out="$2"
sound="$3"

if [ -z "${CHOPWELL_WINDOW_TEST_INNER:-}" ]; then
    for tool in xvfb-run xdotool import compare convert; do
        command -v "$tool" >/dev/null || { echo "window size test: $tool is missing (scripts/setup installs it)"; exit 1; }
    done
    mkdir -p "$out"
    export CHOPWELL_WINDOW_TEST_INNER=1
    exec xvfb-run -a -s "-screen 0 2600x1800x24 -nolisten tcp" "$0" "$@"
fi

home="$(mktemp -d)"
pid=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$home"' EXIT

# A sound of some seconds under a long name: MP3 frames simply follow one another.
long="$home/Vocal chop session - lead take 12 (final mix, dry) bounced.mp3"
for _ in $(seq 1 30); do cat "$sound"; done >"$long"

fail() {
    echo "window size test: $*"
    exit 1
}

start_app() {
    HOME="$home" "$app" >>"$out/size-app.log" 2>&1 &
    pid=$!
    wid=""
    for _ in $(seq 1 150); do
        wid="$(xdotool search --onlyvisible --name '^Kavo Chopwell$' 2>/dev/null | head -n 1 || true)"
        [ -n "$wid" ] && break
        kill -0 "$pid" 2>/dev/null || fail "the app exited before its window appeared"
        sleep 0.2
    done
    [ -n "$wid" ] || fail "no window named Kavo Chopwell appeared"
    # The top left corner of the screen leaves room for the window at 200 %.
    xdotool windowmove "$wid" 0 0
    sleep 1
}

quit_app() {
    kill -INT "$pid"
    for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && fail "the app did not quit within 10 s"
    status=0
    wait "$pid" || status=$?
    pid=""
    [ "$status" -eq 0 ] || fail "the app exited with status $status"
}

# Where the editor sits in the window at the scale (in percent): at the bottom, under the app's
# title bar, centred across.
locate() {
    scale=$1
    eval "$(xdotool getwindowgeometry --shell "$wid")" # WIDTH, HEIGHT, X, Y
    editor_w=$((1160 * scale / 100))
    editor_h=$((790 * scale / 100))
    ox=$(( (WIDTH - editor_w) / 2 ))
    oy=$(( HEIGHT - editor_h - (WIDTH - editor_w) / 2 ))
}

# Window pixels of a point and of a rectangle given in layout coordinates.
point() { echo "$((ox + $1 * scale / 100)) $((oy + $2 * scale / 100))"; }
area() { echo "$(($3 * scale / 100))x$(($4 * scale / 100))+$((ox + $1 * scale / 100))+$((oy + $2 * scale / 100))"; }

click_at() {
    read -r px py <<<"$(point "$1" "$2")"
    xdotool mousemove --window "$wid" "$px" "$py"
    sleep 0.2
    xdotool click 1
    sleep 0.3
}

# A screenshot of the window once it has settled: two pictures 0.3 s apart that are the same (a
# busy machine can take a while to repaint), or the last one after 6 s.
shot() {
    local again="$home/again.png" n
    sleep 0.5
    import -window "$wid" "$1"
    for _ in $(seq 1 20); do
        sleep 0.3
        import -window "$wid" "$again"
        n=$(compare -metric AE "$1" "$again" null: 2>&1 || true)
        n="${n%% *}"
        mv "$again" "$1"
        [ "${n%.*}" = 0 ] && return
    done
}

# How many pixels of the waveform differ between two screenshots.
wave_changed() {
    local n
    n=$(compare -metric AE "$1[$(area 22 90 850 208)]" "$2[$(area 22 90 850 208)]" null: 2>&1 || true)
    n="${n%% *}"
    echo "${n%.*}"
}

park() { read -r hx hy <<<"$(point 600 60)"; xdotool mousemove --window "$wid" "$hx" "$hy"; }

# The waveform's empty strip: left of the first tag, above the wave.
strip_x=26
strip_y=102

zoom_and_scroll() {
    local tag=$1 before="$home/before.png" zoomed="$home/zoomed.png" scrolled="$home/scrolled.png" fitted="$home/fitted.png"
    park
    shot "$before"
    read -r wx wy <<<"$(point 320 210)"
    xdotool mousemove --window "$wid" "$wx" "$wy"
    sleep 0.2
    xdotool keydown ctrl click 4 click 4 click 4 click 4 keyup ctrl
    park
    shot "$zoomed"
    [ "$(wave_changed "$before" "$zoomed")" -gt 2000 ] 2>/dev/null || fail "Ctrl + wheel did not zoom the waveform ($tag)"
    convert "$zoomed" -crop "$(area 0 0 1160 790)" +repage "$out/size-zoomed-$tag.png"

    xdotool mousemove --window "$wid" "$wx" "$wy"
    sleep 0.2
    xdotool keydown shift click 5 click 5 click 5 keyup shift
    park
    shot "$scrolled"
    [ "$(wave_changed "$zoomed" "$scrolled")" -gt 2000 ] 2>/dev/null || fail "Shift + wheel did not scroll the waveform ($tag)"

    # A drag on the strip pulls the sound back the other way.
    read -r sx sy <<<"$(point $strip_x $strip_y)"
    xdotool mousemove --window "$wid" "$sx" "$sy"
    sleep 0.2
    xdotool mousedown 1
    for step in 1 2 3 4 5 6; do
        xdotool mousemove --window "$wid" $((sx + step * 40 * scale / 100)) "$sy"
        sleep 0.05
    done
    xdotool mouseup 1
    park
    shot "$fitted"
    [ "$(wave_changed "$scrolled" "$fitted")" -gt 2000 ] 2>/dev/null || fail "a drag on the strip did not scroll the waveform ($tag)"

    # A double-click on the strip shows the whole sound again: the picture from before the zoom.
    xdotool mousemove --window "$wid" "$sx" "$sy"
    sleep 0.2
    xdotool click --repeat 2 --delay 80 1
    park
    shot "$fitted"
    [ "$(wave_changed "$before" "$fitted")" -lt 500 ] 2>/dev/null || fail "a double-click on the strip did not fit the sound ($tag)"
}

#-------------------------------------------------------------------------------------------------
: >"$out/size-app.log"
start_app
locate 100
[ "$editor_w" -le "$WIDTH" ] || fail "the window (${WIDTH}x${HEIGHT}) is smaller than the editor"
echo "window $wid: ${WIDTH}x${HEIGHT}"

# GRID, then 16 slices.
click_at 1072 128
sleep 0.5
click_at 1103 174

# LOAD FILE opens the file dialog; the path is typed into its file name box.
click_at 878 28
dialog=""
for _ in $(seq 1 50); do
    dialog="$(xdotool search --onlyvisible --name 'Load a sound to slice' 2>/dev/null | head -n 1 || true)"
    [ -n "$dialog" ] && break
    sleep 0.2
done
[ -n "$dialog" ] || fail "LOAD FILE opened no dialog"
sleep 0.5
# Into the dialog's file name box (63 pixels above its bottom edge), replacing what it holds. The
# first Return goes to the file's folder and selects it, the second opens it.
eval "$(xdotool getwindowgeometry --shell "$dialog")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 63))
sleep 0.2
xdotool click 1
sleep 0.2
xdotool key ctrl+a
xdotool type --delay 15 "$long"
xdotool key Return
sleep 0.5
xdotool key Return
for _ in $(seq 1 50); do
    xdotool search --onlyvisible --name 'Load a sound to slice' >/dev/null 2>&1 || break
    sleep 0.2
done
sleep 1.5
park
shot "$home/loaded.png"
convert "$home/loaded.png" -crop "$(area 0 0 1160 790)" +repage "$out/size-grid-long-name-100.png"
zoom_and_scroll 100

# The size menu, worked with the keyboard: the fifth entry is 200 %.
click_at 974 28
sleep 0.5
xdotool key Down Down Down Down Down Return
for _ in $(seq 1 30); do
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    [ "$WIDTH" -ge 2320 ] && break
    sleep 0.2
done
[ "$WIDTH" -ge 2320 ] || fail "choosing 200 % left the window at ${WIDTH}x${HEIGHT}"
locate 200
echo "at 200 %: ${WIDTH}x${HEIGHT}"
park
shot "$home/large.png"
header="$(convert "$home/large.png" -crop "$(area 600 4 1 1)" -depth 8 -format '%[hex:p{0,0}]' info:)"
case "$header" in
    181C21*) ;;
    *) fail "expected the header colour 181C21 at 200 %, found $header" ;;
esac
convert "$home/large.png" -crop "$(area 0 0 1160 790)" +repage "$out/size-grid-long-name-200.png"
zoom_and_scroll 200
quit_app

# A new start opens at the size chosen last.
start_app
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$WIDTH" -ge 2320 ] || fail "the second start opened at ${WIDTH}x${HEIGHT}, not at 200 %"
quit_app
echo "window size test: passed; screenshots in $out"
