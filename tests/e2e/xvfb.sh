# shellcheck shell=bash
# xvfb.sh - the one way the tests and benchmarks start a virtual screen the
# size of the handheld's: Xvfb at 320x240 on a display it picks itself.
# Source it; tests/e2e/lib.sh and bench/device-cost do.

# The reader's page, as view/geometry.h has it (GeometryTest holds the two
# to the same numbers).
READER_PAGE_SIZE=320x240

# Start Xvfb 320x240xDEPTH (default 16) with any further Xvfb arguments, its
# log in folder DIR; export DISPLAY and set XVFB_PID. Fails, showing the log,
# when it has not come up within 10 s.
xvfb_start() {
    local dir=$1 depth=${2:-16} tries
    shift $(($# > 1 ? 2 : 1))
    : >"$dir/display"
    Xvfb -displayfd 3 -screen 0 "${READER_PAGE_SIZE}x$depth" -nolisten tcp -noreset "$@" 3>"$dir/display" \
        >"$dir/xvfb.log" 2>&1 &
    XVFB_PID=$!
    for ((tries = 0; tries < 100; tries++)); do
        if grep -q '^[0-9][0-9]*$' "$dir/display" 2>/dev/null; then
            DISPLAY=":$(head -n 1 "$dir/display")"
            export DISPLAY
            return 0
        fi
        kill -0 "$XVFB_PID" 2>/dev/null || break
        sleep 0.1
    done
    echo "Xvfb did not start:"; cat "$dir/xvfb.log"
    return 1
}

# Stop the Xvfb that xvfb_start started last, by its PID.
xvfb_stop() {
    [ -n "${XVFB_PID:-}" ] || return 0
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=
}
