#!/usr/bin/env bash
# The Standalone app's own CPU with its window open and no note playing: starts it on a private
# Xvfb display with a fresh home (the window's scale written to its settings), lets it settle, then
# reads the process's CPU time from /proc over the measuring time.
#   tools/idle-cpu.sh [--scale S] [--seconds N] [--hidden] [app]
# Prints "scale S: P % of one core over N s". --hidden asks for the window to be minimised first
# (xdotool); that needs a window manager on the display, which a bare Xvfb has not.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
scale=1 seconds=20 hidden=0
app="$root/build/Veldrin_artefacts/Release/Standalone/OA Veldrin"
while [ $# -gt 0 ]; do
    case "$1" in
        --scale) scale="$2"; shift 2 ;;
        --seconds) seconds="$2"; shift 2 ;;
        --hidden) hidden=1; shift ;;
        *) app="$1"; shift ;;
    esac
done
[ -x "$app" ] || { echo "no app at $app" >&2; exit 2; }

home="$(mktemp -d)"
source "$root/tools/virtual-display.sh"
pid=""
cleanup () { [ -z "$pid" ] || kill "$pid" 2>/dev/null || true; stop_virtual_display; rm -rf "$home"; }
trap cleanup EXIT
start_virtual_display 1920x1200x24
display="$DISPLAY"
mkdir -p "$home/Tesmoor"
cat > "$home/Tesmoor/Plugins.settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES><VALUE name="scale" val="$scale"/></PROPERTIES>
XML
HOME="$home" DISPLAY="$display" "$app" >/dev/null 2>&1 &
pid=$!
sleep 6   # start-up, the first paint, the plan cache
if [ "$hidden" = 1 ]; then
    DISPLAY="$display" xdotool search --pid "$pid" --onlyvisible | while read -r w; do DISPLAY="$display" xdotool windowminimize "$w" || true; done
    sleep 2
fi
ticks () { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks); sleep "$seconds"; after=$(ticks)
awk -v a="$after" -v b="$before" -v hz="$hz" -v s="$seconds" -v sc="$scale" \
    'BEGIN { printf "scale %s: %.1f %% of one core over %d s\n", sc, 100 * (a - b) / hz / s, s }'
