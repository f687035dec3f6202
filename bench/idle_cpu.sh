#!/bin/bash
# Idle CPU of the window build under Xvfb: the main loop, an open pull-down
# and the title editor (blinking cursor), each measured over SECONDS (10)
# from /proc/PID/stat. Each must stay at or below 2 % of one core.
# Usage: bench/idle_cpu.sh PATH_TO_ZELT [SECONDS]. Exit 77 without Xvfb/xdotool.
set -u
ZELT=$(readlink -f "${1:?usage: idle_cpu.sh PATH_TO_ZELT [SECONDS]}")
SECONDS_EACH=${2:-10}
HERE=$(dirname "$(readlink -f "$0")")
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
. "$HERE/../tests/e2e/xvfb_lib.sh"

WORK=$(mktemp -d)
cleanup() { zelt_window_stop >/dev/null 2>&1; xvfb_stop; rm -rf "$WORK"; }
trap cleanup EXIT

xvfb_start || exit 1
zelt_window_start "$ZELT" "$WORK" || exit 1
sleep 1

worst_ok=0
measure() {
    local what=$1 cpu
    cpu=$(idle_cpu_percent "$ZELT_PID" "$SECONDS_EACH")
    printf '%-28s %6s %% of one core over %s s\n' "$what" "$cpu" "$SECONDS_EACH"
    awk -v c="$cpu" 'BEGIN { exit !(c <= 2.0) }' || worst_ok=1
}

measure "main loop"
zelt_keys alt+f
measure "File pull-down open"
# The first key of the editor is read without the cursor; after End it blinks.
zelt_keys Escape Escape alt+o t End
measure "title editor, cursor blinking"
zelt_keys Escape
zelt_window_stop || { echo "exit path did not end with code 0"; exit 1; }
[ $worst_ok -eq 0 ] && echo "PASS: all at or below 2 %" || echo "FAIL: above 2 %"
exit $worst_ok
