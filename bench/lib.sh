# shellcheck shell=bash
# lib.sh - what the measuring scripts share, sourced by them: messages, at
# most two jobs at once, and a function's inclusive instructions in a
# callgrind dump. Records are plain key=value lines, one file per run.

say() { printf '%s\n' "$*" >&2; }

# Runs at most two jobs at once; waits for the oldest before a third. A failed
# job is reported and its figures show as 0 or n/a in the report.
jobs_running=()
jobs_named=()
reap() {
    wait "${jobs_running[0]}" || say "bench: failed: ${jobs_named[0]}"
    jobs_running=("${jobs_running[@]:1}")
    jobs_named=("${jobs_named[@]:1}")
}
spawn() {
    [ ${#jobs_running[@]} -lt 2 ] || reap
    "$@" &
    jobs_running+=($!)
    jobs_named+=("$*")
}
wait_all() {
    while [ ${#jobs_running[@]} -gt 0 ]; do reap; done
}

# Inclusive instructions of one function in a callgrind dump; 0 when absent.
inclusive() {
    callgrind_annotate --inclusive=yes --threshold=100 "$1" 2>/dev/null |
        awk -v name="$2" '!found && $0 ~ ":" name "[ (]" { gsub(",", "", $1); print $1; found = 1 }
                          END { if (!found) print 0 }'
}

# The texts' encodings, for the scripts that source this.
# shellcheck disable=SC2034
ENCODINGS=(koi8r utf8 utf16le)
