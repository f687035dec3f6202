# Shared by the Xvfb scripts: a private X server and the ZELT window on it.
# Source it; needs Xvfb and xdotool (callers skip with 77 when missing).

xvfb_start() {
    # The server picks a display number nobody uses and tells it on a pipe
    # (-displayfd): two tests starting at once never share a server.
    local fifo n="" i
    fifo=$(mktemp -u "${TMPDIR:-/tmp}/zelt-xvfb-XXXXXX")
    mkfifo "$fifo" || return 1
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    XVFB_PID=$!
    read -r -t 10 n <"$fifo"
    rm -f "$fifo"
    if [ -n "$n" ]; then
        for i in $(seq 1 100); do
            [ -e "/tmp/.X11-unix/X$n" ] && { export DISPLAY=":$n"; return 0; }
            kill -0 "$XVFB_PID" 2>/dev/null || break
            sleep 0.05
        done
    fi
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=
    echo "cannot start Xvfb" >&2
    return 1
}

xvfb_stop() {
    [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=
}

# zelt_window_start ZELT DIR: runs the window build in DIR, waits for its window.
zelt_window_start() {
    (cd "$2" && exec env ZELT_SCALE=1 "$1") >"$2/zelt.out" 2>&1 &
    ZELT_PID=$!
    ZELT_WIN=$(timeout 10 xdotool search --sync --onlyvisible --name '^ZELT$' 2>/dev/null | head -n 1)
    if [ -z "$ZELT_WIN" ]; then
        echo "the ZELT window did not appear" >&2
        cat "$2/zelt.out" >&2
        return 1
    fi
    xdotool windowfocus --sync "$ZELT_WIN" 2>/dev/null || xdotool windowfocus "$ZELT_WIN"
    sleep 0.5
}

# zelt_keys KEY...: one key at a time, with time to handle each.
zelt_keys() {
    local k
    for k in "$@"; do
        xdotool key --clearmodifiers "$k"
        sleep 0.3
    done
}

# zelt_window_stop: SIGTERM takes the exit path; the exit code must be 0.
zelt_window_stop() {
    local rc=0
    if [ -n "${ZELT_PID:-}" ] && kill -0 "$ZELT_PID" 2>/dev/null; then
        kill -TERM "$ZELT_PID"
        wait "$ZELT_PID" || rc=$?
    fi
    ZELT_PID=
    return $rc
}

# cpu_ticks PID: user + system time of the process, in clock ticks.
cpu_ticks() {
    # The command name may hold blanks; the fields after ')' are fixed.
    sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'
}

# idle_cpu_percent PID SECONDS: CPU share of one core over that time.
idle_cpu_percent() {
    local hz t0 t1
    hz=$(getconf CLK_TCK)
    t0=$(cpu_ticks "$1")
    sleep "$2"
    t1=$(cpu_ticks "$1")
    awk -v a="$t0" -v b="$t1" -v hz="$hz" -v s="$2" 'BEGIN { printf "%.2f\n", (b - a) * 100 / (hz * s) }'
}
