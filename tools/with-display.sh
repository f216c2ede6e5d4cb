#!/usr/bin/env bash
# Runs a command on a virtual X display of its own (tools/virtual-display.sh), which goes when the
# command ends; the command's exit status is this script's.
#   tools/with-display.sh [--screen WxHxDEPTH] command [argument ...]
set -euo pipefail
source "$(dirname "$0")/virtual-display.sh"
screen=1920x1200x24
if [ "${1:-}" = --screen ]; then
    screen="$2"
    shift 2
fi
trap stop_virtual_display EXIT
start_virtual_display "$screen"
"$@"
