#!/usr/bin/env bash
# screen-compare on small pictures whose answers are known: each option
# must see the one pixel it is meant to see and pass over what it is meant
# to pass over, or the board's and the cross tests' "0 differing pixels"
# would pass whatever the screens showed.
# Arguments: screen-compare, the build folder, the source folder (as ctest gives them).
source "$(dirname "$0")/../e2e/lib.sh"
e2e_init "$1" "$2" "$3"
cd "$E2E_TMP" || exit 1

# Write WIDTH x HEIGHT binary PPM FILE from "R G B" triples, row after row.
ppm() {
    local file=$1 width=$2 height=$3; shift 3
    # shellcheck disable=SC2048,SC2059 # each triple is split into its numbers, which become the format
    { printf 'P6\n%d %d\n255\n' "$width" "$height"; printf "$(printf '\\%03o' $*)"; } >"$file"
}
black='0 0 0'
ppm black.ppm 4 2 $black $black $black $black $black $black $black $black
ppm red8.ppm 4 2 $black '8 0 0' $black $black $black $black $black $black        # RGB565 sees it
ppm low.ppm 4 2 $black '7 3 7' $black $black $black $black $black $black         # only 8-bit sees it
ppm gray128.ppm 4 2 $black $black '128 128 128' $black $black $black $black $black  # half bright
ppm gray127.ppm 4 2 $black $black '127 127 127' $black $black $black $black $black
ppm taller.ppm 4 3 $black $black $black $black $black $black $black $black '9 9 9' '9 9 9' '9 9 9' '9 9 9'
# red8 at 2x, and the same with one pixel of its square at (2,0) changed.
row='0 0 0 0 0 0 8 0 0 8 0 0 0 0 0 0 0 0 0 0 0 0 0 0'
blank='0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0'
ppm red8-2x.ppm 8 4 $row $row $blank $blank
ppm red8-2x-odd.ppm 8 4 $row ${row/8 0 0 8 0 0/8 0 0 9 0 0} $blank $blank
# One column, rows a b c; moved up one row (a new row at the bottom); another.
ppm abc.ppm 1 3 '1 1 1' '2 2 2' '3 3 3'
ppm bcx.ppm 1 3 '2 2 2' '3 3 3' '200 0 0'
ppm cab.ppm 1 3 '3 3 3' '1 1 1' '2 2 2'
convert red8.ppm red8.png

# Arguments to screen-compare, then what it must print ("" for a refusal).
cases=(
    "black.ppm black.ppm                        | 0"
    "black.ppm red8.ppm                         | 1"
    "black.ppm low.ppm                          | 1"
    "--rgb565 black.ppm low.ppm                 | 0"
    "--rgb565 black.ppm red8.ppm                | 1"
    "black.ppm red8.png                         | 1"
    "--bright black.ppm gray128.ppm             | 1"
    "--bright black.ppm gray127.ppm             | 0"
    "--rows 1 1 black.ppm red8.ppm              | 0"
    "--rows 0 0 black.ppm red8.ppm              | 1"
    "black.ppm taller.ppm                       | "
    "--top-left black.ppm taller.ppm            | 0"
    "--doubled red8.ppm red8-2x.ppm             | 0"
    "--doubled black.ppm red8-2x.ppm            | 4"
    "--doubled red8.ppm red8.ppm                | "
    "--count red8.ppm                           | 1"
    "--count --bright red8.ppm                  | 0"
    "--count --bright --rows 0 0 gray128.ppm    | 1"
    "--ink-rows gray128.ppm                     | 10"
    "--squares red8-2x.ppm                      | 0"
    "--squares red8-2x-odd.ppm                  | 1"
    "--shift abc.ppm abc.ppm                    | 0"
    "--shift abc.ppm bcx.ppm                    | 1"
    "--shift abc.ppm cab.ppm                    | 2"
    "--shift abc.ppm red8.ppm                   | "
    "--shift bcx.ppm abc.ppm                    | -1"
)
for row in "${cases[@]}"; do
    arguments=${row%%|*} expected=${row#*| }
    # shellcheck disable=SC2086 # the arguments are words
    e2e_check_eq "screen-compare $(echo $arguments)" "$expected" "$("$E2E_BIN" $arguments 2>/dev/null)"
done
e2e_finish
