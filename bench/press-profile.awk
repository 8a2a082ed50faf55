# press-profile.awk - where the presses of one kind go: reads a callgrind file
# of bench/press-cost (--combine-dumps=yes --compress-strings=no
# --dump-line=no) and the press lines bench/press-segments.awk made of it, and
# prints the own cost of each function over the presses FROM..TO, per press,
# costliest first: INSTRUCTIONS FUNCTION [OBJECT].
# Usage: awk -v from=N -v to=M -f press-profile.awk PRESS_LINES CALLGRIND_FILE
# Idle polls are not taken off here: they show as X11's and SDL's functions.

FNR == NR {
    split($1, p, "="); split($5, range, "="); split(range[2], ends, "-")
    if (p[2] >= from && p[2] <= to) {
        for (i = ends[1]; i <= ends[2]; i++) wanted[i] = 1
        presses++
    }
    next
}
/^totals:/ { part++; next }
/^ob=/ { object = substr($0, 4); sub(/.*\//, "", object); next }
/^fn=/ { name = substr($0, 4) " [" object "]"; next }
# The line after a call holds the call's inclusive cost: not the caller's own.
/^calls=/ { skip = 1; next }
/^[0-9+*-]/ {
    if (skip) { skip = 0; next }
    if (wanted[part + 1]) own[name] += $NF
}
END {
    for (f in own) printf "%d %s\n", own[f] / (presses ? presses : 1), f
}
