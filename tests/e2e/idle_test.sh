#!/usr/bin/env bash
# The reader sleeps when there is nothing to do: after start-up, and after a
# burst of Right presses has left lines near the screen to be rendered between
# events, its CPU time grows by only a small share over two seconds without
# input. SDL 1.2's wait looks for events every 10 ms on its own, which costs a
# little; a loop that kept itself busy would use nearly all of the time.
# Arguments: the txtreader binary, the build folder, the source folder.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
e2e_start_xvfb || exit 1

quiet_seconds=2
ticks_per_second=$(getconf CLK_TCK)
# At most a tenth of the quiet time. Measured idle here: 0 to 2 ticks of 200
# at 100 ticks a second, with and without the sanitizers; busy is about 200.
most_ticks=$((quiet_seconds * ticks_per_second / 10))

# Prints the reader's user and system CPU time so far, in clock ticks. The
# fields are counted after the command name, which ends with ") ".
cpu_ticks() {
    sed 's/.*) //' "/proc/$E2E_PID/stat" | awk '{ print $12 + $13 }'
}

# Prints the ticks the reader uses over the quiet time, starting now.
ticks_while_quiet() {
    local before
    before=$(cpu_ticks)
    sleep "$quiet_seconds"
    echo $(($(cpu_ticks) - before))
}

book="$E2E_TMP/book.txt"
e2e_encode "$E2E_SOURCE/samples/book.txt" KOI8-R UTF-8 "$book"
e2e_start "$book" || exit 1
e2e_check_eq "the process measured is the reader" txtreader "$(cat "/proc/$E2E_PID/comm")"

used=$(ticks_while_quiet)
e2e_check "after start-up: $used ticks in $quiet_seconds s, at most $most_ticks" \
    test "$used" -le "$most_ticks"

e2e_check "a Right press moves the text" e2e_key_changes Right
xdotool key --delay 30 Right Right Right Right Right Right Right Right Right Right
used=$(ticks_while_quiet)
e2e_check "after a burst of Right presses: $used ticks in $quiet_seconds s, at most $most_ticks" \
    test "$used" -le "$most_ticks"

e2e_quit
e2e_check_eq "exit status" 0 "$E2E_STATUS"
e2e_finish
