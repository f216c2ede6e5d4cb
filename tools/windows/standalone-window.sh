#!/usr/bin/env bash
# Inside a virtual display: starts the Windows Standalone under Wine, waits (with a time limit) for
# its window, captures it into $2 and probes it: the plate with its grains, and the level glyph's
# disc. Usage: standalone-window.sh <OA Veldrin.exe> <capture.png>
set -uo pipefail
program="$1"
capture="$2"
wine "$program" >/dev/null 2>&1 &
app=$!
trap 'kill "$app" 2>/dev/null; wineserver -k 2>/dev/null' EXIT

window=""
for _ in $(seq 1 240); do   # up to 2 minutes: Wine's first start on a busy machine is slow
    window="$(xdotool search --onlyvisible --name '^OA Veldrin$' 2>/dev/null | head -1)"
    [ -n "$window" ] && break
    kill -0 "$app" 2>/dev/null || { echo "standalone: the program ended without a window"; exit 1; }
    sleep 0.5
done
[ -n "$window" ] || { echo "standalone: no window titled \"OA Veldrin\" within 2 minutes"; exit 1; }

# Drawn once the plate shows its grains; poll the capture until then.
for _ in $(seq 1 60); do
    eval "$(xdotool getwindowgeometry --shell "$window")"
    /usr/bin/import -silent -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$capture" 2>/dev/null
    if /usr/bin/convert "$capture" -compress none ppm:- | python3 "$(dirname "$0")/probe-window.py"; then
        exit 0
    fi
    sleep 0.5
done
echo "standalone: the window (${WIDTH}x${HEIGHT}) never showed the plate with grains and the level glyph"
exit 1
