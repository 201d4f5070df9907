#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The layering check passes on the real sources and fails on a copy in which the kit model
# includes the processor, or a pure room includes the window.
set -euo pipefail
scripts="$1"
source_dir="$2"
"$scripts/check-layering" "$source_dir" >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for door in 'model/KitModel.h:plugin/Processor.h' 'engine/PlaybackEngine.h:ui/WaveView.h' 'plugin/Parameters.h:editor/Editor.h'; do
    file="${door%%:*}"
    rm -rf "$work/source"
    cp -R "$source_dir" "$work/source"
    echo "#include \"${door#*:}\"" >> "$work/source/$file"
    if out="$("$scripts/check-layering" "$work/source")"; then
        echo "check-layering passed with $file including ${door#*:}"
        exit 1
    fi
    grep -q "$file -> ${door#*:}" <<<"$out" || { echo "check-layering did not name the door: $out"; exit 1; }
done
echo "layering check: the real sources pass, every upward door fails"
