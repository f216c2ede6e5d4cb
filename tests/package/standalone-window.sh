#!/usr/bin/env bash
# Starts an installed Standalone on a display of its own (Xvfb) with a fresh home folder, waits
# with a time limit for its window titled "OA Veldrin" and checks that the window drew the
# instrument (a capture with many colours, not a blank frame).
#   standalone-window.sh <program> <capture.png>
# Runs on the caller's display (tools/with-display.sh).
set -uo pipefail
program="$1"
capture="$2"
home="$(mktemp -d)"
HOME="$home" "$program" >"$home/out.txt" 2>&1 &
app=$!
trap 'kill "$app" 2>/dev/null; wait "$app" 2>/dev/null; rm -rf "$home"' EXIT

window=""
for _ in $(seq 1 120); do
    window="$(xdotool search --onlyvisible --name '^OA Veldrin$' 2>/dev/null | head -1)"
    [ -n "$window" ] && break
    kill -0 "$app" 2>/dev/null || { echo "standalone: $program ended without a window: $(head -c 400 "$home/out.txt")"; exit 1; }
    sleep 0.5
done
[ -n "$window" ] || { echo "standalone: no window titled \"OA Veldrin\" within a minute"; exit 1; }
for _ in $(seq 1 60); do
    eval "$(xdotool getwindowgeometry --shell "$window")"
    /usr/bin/import -silent -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$capture" 2>/dev/null
    colours="$(/usr/bin/convert "$capture" -format %k info: 2>/dev/null || echo 0)"
    if [ "${colours:-0}" -gt 200 ]; then
        echo "standalone: window ${WIDTH}x${HEIGHT} drawn ($colours colours)"
        exit 0
    fi
    sleep 0.5
done
echo "standalone: the window (${WIDTH}x${HEIGHT}) stayed blank ($colours colours); see $capture"
exit 1
