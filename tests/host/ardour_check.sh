#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Plays the built LV2 plug-in in Ardour 7, headless (Dummy backend), and checks what Ardour
# exports: a MIDI track with the plug-in and a region holding C3 for two beats and C1 for four
# bars at 120 bpm. C1 must play the pattern bar after bar and stop with the key, and bars 2 to 4
# must be the pattern loop that `chopwell render` makes of the same kit, on the same samples (every
# step on its own sample of the 1/16 grid).
#
# A manual check, kept out of ./test and CI: it needs Debian's `ardour` (large), and Ardour's own
# export crashes in about one run in twelve with no plug-in at all (run it again then).
# Usage: tests/host/ardour_check.sh [build folder]     (default: build)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
lv2_bundle="$build/chopwell_artefacts/Release/LV2/Kavo Chopwell.lv2"
chopwell="$build/tools/chopwell"
[ -x "$chopwell" ] || { echo "ardour_check: build chopwell_cli first"; exit 2; }
for tool in ardour7-lua ardour7-export python3; do
    command -v "$tool" > /dev/null || { echo "ardour_check: $tool is missing (apt-get install ardour)"; exit 2; }
done

work="$(mktemp -d /tmp/chopwell-ardour.XXXXXX)"
trap 'rm -rf "$work"' EXIT
# A home of its own: Ardour's settings and plug-in cache stay out of the user's.
export HOME="$work/home"
mkdir -p "$HOME"
export LV2_PATH="$(dirname "$lv2_bundle"):/usr/lib/lv2"

# Lua cannot make a MIDI region, so the session gets one in its file: a Standard MIDI File in
# its MIDI folder, and its Source and Region added to the saved state before it is opened again.
patch_session() {
    python3 - "$1" <<'PY'
import re, struct, sys
sess = sys.argv[1]
name = sess.rstrip('/').split('/')[-1]
def vlq(n):
    out = [n & 0x7f]
    n >>= 7
    while n:
        out.insert(0, (n & 0x7f) | 0x80)
        n >>= 7
    return bytes(out)
events = [(0, b'\x90\x24\x64'), (0, b'\x90\x3c\x64'), (2 * 960, b'\x80\x3c\x00'), (16 * 960, b'\x80\x24\x00')]
track, t = b'', 0
for at, message in events:
    track += vlq(at - t) + message
    t = at
track += vlq(0) + b'\xff\x2f\x00'
smf = b'MThd' + struct.pack('>IHHH', 6, 0, 1, 960) + b'MTrk' + struct.pack('>I', len(track)) + track
open(f'{sess}/interchange/{name}/midifiles/chop.mid', 'wb').write(smf)

state = open(f'{sess}/{name}.ardour').read()
source = ('<Source name="chop.mid" take-id="" type="midi" flags="" id="900001" natural-position="b0" '
          f'origin="interchange/{name}/midifiles/chop.mid"/>')
state = state.replace('<Sources/>', '<Sources>' + source + '</Sources>', 1)
beats = 17 * 1920  # Ardour's beat ticks
region = ('<Region name="chop" muted="0" opaque="1" locked="0" video-locked="0" automatic="0" whole-file="1" '
          'import="0" external="0" sync-marked="0" left-of-split="0" right-of-split="0" hidden="0" '
          f'position-locked="0" valid-transients="0" start="b0" length="b{beats}@b0" sync-position="b0" '
          'ancestral-start="b0" ancestral-length="b0@b0" stretch="1" shift="1" layering-index="0" tags="" '
          'contents="0" rgroup="0" envelope-active="0" default-fade-in="0" default-fade-out="0" '
          'fade-in-active="1" fade-out-active="1" fade-before-fx="0" scale-amplitude="1" id="900002" '
          'type="midi" first-edit="nothing" source-0="900001" master-source-0="900001" channels="1"/>')
state = re.sub(r'(<Playlist [^>]*type="midi"[^>]*)/>', lambda m: m.group(1) + '>' + region + '</Playlist>',
               state, count=1)
superclock = 282240000
state = state.replace('<Locations/>', '<Locations><Location id="900003" name="session" start="a0" '
                      f'end="a{9 * superclock}" flags="IsSessionRange" locked="0" timestamp="0" cue="0"/></Locations>', 1)
open(f'{sess}/{name}.ardour', 'w').write(state)
PY
}

render() { # plug-in format as Ardour names it, plug-in identifier
    local format="$1" id="$2" sess="$work/$1"
    cat > "$work/make-$format.lua" <<LUA
AudioEngine:set_backend ("None (Dummy)", "", "")
local s = create_session ("$sess", "$format", 48000)
assert (s, "no session")
local tracks = s:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
    ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2), true, ARDOUR.PluginInfo (), nil, nil, 1, "Chop",
    ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
local p = ARDOUR.LuaAPI.new_plugin (s, "$id", ARDOUR.PluginType.$format, "")
assert (not p:isnil (), "the $format plug-in was not found")
assert (tracks:front ():add_processor_by_index (p, 0, nil, true))
s:save_state ("", false, false, false, false, false)
close_session ()
LUA
    timeout 300 ardour7-lua "$work/make-$format.lua" > "$work/make-$format.log" 2>&1 \
        || { cat "$work/make-$format.log"; echo "ardour_check: $format: the session could not be made"; return 1; }
    patch_session "$sess"
    timeout 300 ardour7-export -s 48000 -o "$work/$format.wav" "$sess" "$format" > "$work/export-$format.log" 2>&1 \
        || { tail -5 "$work/export-$format.log"; echo "ardour_check: $format: Ardour's export failed"; return 1; }
}

render LV2 "https://kavotone.com/plugins/kavo-chopwell"
"$chopwell" render --voice 0 --bpm 120 --wav --out "$work/loop" > /dev/null

python3 - "$work" <<'PY'
import array, glob, math, sys, wave
work = sys.argv[1]
def left_channel(path):
    w = wave.open(path)
    raw, width, channels = w.readframes(w.getnframes()), w.getsampwidth(), w.getnchannels()
    if width == 3:
        values = [int.from_bytes(raw[i:i + 3], 'little', signed=True) / 8388608 for i in range(0, len(raw), 3)]
    else:
        values = [x / 32768 for x in array.array('h', raw)]
    return values[0::channels]
out = left_channel(f'{work}/LV2.wav')
loop = left_channel(glob.glob(f'{work}/loop/*.wav')[0])
step, bar = 6000, 96000  # 1/16 and one bar at 120 bpm and 48 kHz
peaks = [max(abs(x) for x in out[i:i + step]) for i in range(0, 72 * step, step)]
print('peak per step: ' + ' '.join(f'{p:.2f}' for p in peaks))
failed = False
if sum(p > 0.01 for p in peaks[:64]) < 32:
    print('FAILED: the pattern does not play'); failed = True
if any(p > 0.01 for p in peaks[65:]):
    print('FAILED: the pattern goes on after the key'); failed = True
def rms(a, b):
    return math.sqrt(sum((x - y) ** 2 for x, y in zip(a, b)) / len(b))
loud = math.sqrt(sum(x * x for x in loop) / len(loop))
for b in (1, 2, 3):
    # The pattern loop's start already holds what rings over from the bar before, like bars 2-4.
    errors = {lag: rms(out[b * bar + lag:(b + 1) * bar + lag], loop) for lag in (-1, 0, 1)}
    print(f'bar {b + 1}: difference from the loop (rms, loop {loud:.3f}): '
          + ', '.join(f'{lag:+d} samples {e:.5f}' for lag, e in errors.items()))
    if not (errors[0] < 0.01 * loud and errors[0] < min(errors[-1], errors[1]) / 10):
        print(f'FAILED: bar {b + 1} is not the pattern on its samples'); failed = True
print('ardour_check: ' + ('FAILED' if failed else 'passed'))
sys.exit(1 if failed else 0)
PY
