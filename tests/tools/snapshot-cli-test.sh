#!/usr/bin/env bash
# veldrin-snapshot from the command line: the chosen states at the chosen scale, each a PNG of the
# window's size, and a clear error for a state it does not know.
set -u
snapshot="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail () { echo "FAIL: $*"; failures=$((failures + 1)); }

# Width and height from a PNG's header.
png_size () { od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }'; }

"$snapshot" "$work/half" --scale 0.5 rest sound >/dev/null || fail "rest and sound at half scale"
[ "$(png_size "$work/half/veldrin-rest.png" 2>/dev/null)" = "380x260" ] || fail "rest at half scale is $(png_size "$work/half/veldrin-rest.png")"
[ -f "$work/half/veldrin-browser.png" ] && fail "a state that was not asked for was drawn"
cmp -s "$work/half/veldrin-rest.png" "$work/half/veldrin-sound.png" && fail "a loaded sound changes nothing in the picture"

"$snapshot" "$work/full" browser >/dev/null || fail "the browser"
[ "$(png_size "$work/full/veldrin-browser.png" 2>/dev/null)" = "1010x520" ] || fail "the browser picture is $(png_size "$work/full/veldrin-browser.png")"

out="$("$snapshot" "$work/bad" nonsense 2>&1)"
[ $? -ne 0 ] && grep -q "unknown state: nonsense" <<<"$out" || fail "an unknown state: $out"
"$snapshot" >/dev/null 2>&1 && fail "no output folder"

[ $failures -eq 0 ] && echo "snapshot command line: all good"
exit $failures
