#!/usr/bin/env bash
# veldrin-render from the command line: a good render, and a clear error with a non-zero exit
# for every kind of bad input.
set -u
render="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

expect_failure () {
    local what="$1" pattern="$2"; shift 2
    local out
    out="$("$render" "$@" 2>&1)"
    local rc=$?
    if [ $rc -eq 0 ] || ! grep -q -- "$pattern" <<<"$out"; then
        echo "FAIL: $what (exit $rc): $out" | head -3
        failures=$((failures + 1))
    fi
}

out="$("$render" --tail 0.5 --set level=-3 --set wave=2 --save-state "$work/s.state" "$work/a.wav" 2>"$work/stderr.txt")"
if [ $? -ne 0 ] || [ ! -s "$work/a.wav" ] || [ ! -s "$work/s.state" ] || ! grep -q "rendered .* peak .* real time" <<<"$out"; then
    echo "FAIL: a plain render: $out"; failures=$((failures + 1))
fi
# Captured output gets the summary line but no progress bar.
if [ -s "$work/stderr.txt" ]; then
    echo "FAIL: progress drawn into a file: $(head -c 120 "$work/stderr.txt")"; failures=$((failures + 1))
fi
"$render" --tail 0.2 --state "$work/s.state" "$work/b.wav" >/dev/null 2>&1 || { echo "FAIL: restoring a saved state"; failures=$((failures + 1)); }

printf 'not midi' > "$work/bad.mid"
printf 'not audio' > "$work/bad.wav"
expect_failure "no output" "no output file"
expect_failure "unknown option" "unknown option" --loud "$work/x.wav"
expect_failure "unknown parameter" "unknown parameter ID 'volume'" --set volume=1 "$work/x.wav"
expect_failure "out of range" "level must be between" --set level=40 "$work/x.wav"
expect_failure "not a number" "bad number" --set level=loud "$work/x.wav"
expect_failure "bad rate" "bad value for --rate" --rate abc "$work/x.wav"
expect_failure "bad block" "bad value for --block" --block 0 "$work/x.wav"
expect_failure "missing midi" "cannot open MIDI file" --midi "$work/none.mid" "$work/x.wav"
expect_failure "bad midi" "not a Standard MIDI File" --midi "$work/bad.mid" "$work/x.wav"
expect_failure "missing sound" "no such sound file" --sound "$work/none.wav" "$work/x.wav"
expect_failure "bad sound" "cannot use" --sound "$work/bad.wav" "$work/x.wav"
expect_failure "missing state" "cannot read state file" --state "$work/none.state" "$work/x.wav"
printf 'VC2!\x06\x00\x00\x00<NO/>\x00' > "$work/other.state"
expect_failure "refused state" "cannot restore state file .*other.state: its root element is \"NO\"" --state "$work/other.state" "$work/x.wav"
mkfifo "$work/fifo.state"
expect_failure "state from a FIFO" "cannot read state file" --state "$work/fifo.state" "$work/x.wav"
mkdir "$work/folder.wav"
expect_failure "folder as a sound" "it is a folder" --sound "$work/folder.wav" "$work/x.wav"
expect_failure "unwritable output" "cannot write" --tail 0 "/nonexistent-folder/x.wav"

[ $failures -eq 0 ] && echo "all render checks passed"
exit $failures
