#!/usr/bin/env bash
# Resuming exactly where the reader was left, with real keys under Xvfb, on a
# book laid out as most plain-text books are: long paragraphs of one line each,
# not indented, a blank line between them, so that a block is several screens
# of text. In KOI8-R and in UTF-8, a dozen runs each quit at places reached by
# Down, Right, Left and Up presses: deep inside long blocks, exactly on a seam
# between two blocks, and inside a block read backward above a place resumed
# further down; every next start's first screen must be the last screen
# before the quit, pixel for pixel. Also: every quit saves a place (read by
# position-tool), and a quit request saves like Escape.
# Arguments (from ctest): the reader binary, the build folder, the source folder.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
e2e_start_xvfb || exit 1

# Print a book of PARAGRAPHS paragraphs of 80 to 400 words, one line each,
# made of Russian and Latin words by a fixed pseudo-random sequence.
long_paragraphs() {
    awk -v paragraphs="$1" 'BEGIN {
        n = split("тихо над рекой горел фонарь ветер нёс листья к пристани " \
                  "и старый мост скрипел под шагами the river ran dark under " \
                  "лодка ждала до утра", words, " ")
        seed = 20240611
        for (p = 0; p < paragraphs; p++) {
            seed = seed * 16807 % 2147483647
            length_in_words = 80 + seed % 321
            line = ""
            for (w = 0; w < length_in_words; w++) {
                seed = seed * 16807 % 2147483647
                line = line (w ? " " : "") words[1 + seed % n]
            }
            printf "%s.\n\n", line
        }
    }'
}

# Print the place a reading-position file holds as "OFFSET ROWS", "absent",
# or "unusable" (see position-tool).
saved_place() {
    "$E2E_POSITION" read "$1"
}

# Succeed when PLACE is "OFFSET ROWS" of two numbers not negative.
is_place() {
    [[ $1 =~ ^[0-9]+\ [0-9]+$ ]]
}

# Presses the keys its arguments name: words such as R3 (Right 3 times), D20,
# L1, U9, in order.
press() {
    local word keys=() count name i
    for word in "$@"; do
        count=${word:1}
        case ${word:0:1} in
        R) name=Right ;; L) name=Left ;; D) name=Down ;; U) name=Up ;;
        esac
        for ((i = 0; i < count; i++)); do keys+=("$name"); done
    done
    [ ${#keys[@]} -eq 0 ] || xdotool key --delay 15 "${keys[@]}"
    e2e_settle
}

# The runs, in order: the keys pressed after the start, and what the place
# saved at the quit must be:
#   any       a place in the book
#   start     the book's start: offset 0, 0 rows
#   same      the place the run started from
#   deep      more than a screen below the top of its block
#   seam      the top of the block the run started in, 0 rows: SEAM presses Up
#             as often as it takes to get there from the place restored (1 row
#             below it when the rows restored are odd: blocks are whole lines
#             high, and 2-row steps cannot reach an odd row)
#   backward  in a block above the one the run started in, so one built
#             above it, and inside it: its first line is above the screen
RUNS=(
    "|start"
    "|start"
    "R5 D20|deep"
    "|same"
    "R3 D8 U3|any"
    "SEAM|seam"
    "L3 U5|backward"
    "R4 D33|deep"
    "SEAM|seam"
    "L3 U12 D3|backward"
    "R9 L2 D17|any"
    "D2 R1 U1|deep"
)

# Run the RUNS on BOOK, NAME naming its pictures: each run's first screen must
# be the previous run's last screen, and its quit must save the place it names.
run_book() {
    local name=$1 book=$2 run keys want index=0 restored place first last previous=
    rm -f "$book.bm"
    for run in "${RUNS[@]}" "|end"; do
        keys=${run%%|*} want=${run##*|} index=$((index + 1))
        restored=$(saved_place "$book.bm")
        e2e_start "$book" || return 1
        first=$(e2e_shot "$name-$index-first")
        if [ -n "$previous" ]; then
            e2e_check "$name run $index: the first screen is the last screen before the quit" \
                e2e_same "$previous" "$first"
        fi
        [ "$want" = end ] && { e2e_quit; break; }
        if [ "$keys" = SEAM ]; then
            if [ $((${restored#* } % 2)) -ne 0 ]; then
                echo "$name run $index: odd rows restored ($restored), no seam in 2-row steps"
            fi
            keys="U$((${restored#* } / 2))"
        fi
        # shellcheck disable=SC2086 # the keys are words
        press $keys
        last=$(e2e_shot "$name-$index-last")
        e2e_check "$name run $index: the last screen shows text" \
            test "$(e2e_bright_pixels "$last" 0 239)" -gt 0
        e2e_quit
        place=$(saved_place "$book.bm")
        e2e_check "$name run $index: a place is saved ($place)" \
            is_place "$place"
        local offset=${place% *} rows=${place#* } from=${restored% *}
        case $want in
        start) e2e_check_eq "$name run $index: the book's start" "0 0" "$place" ;;
        same) e2e_check_eq "$name run $index: the place restored" "$restored" "$place" ;;
        deep) e2e_check "$name run $index: more than a screen into its block ($rows rows)" \
                  test "$rows" -gt 240 ;;
        seam) e2e_check_eq "$name run $index: the top of the block restored" \
                  "$from $((${restored#* } % 2))" "$place"
              e2e_check "$name run $index: that block has one above it" test "$from" -gt 0 ;;
        backward) e2e_check "$name run $index: in a block above the one restored ($offset < $from)" \
                      test "$offset" -lt "$from"
                  e2e_check "$name run $index: inside it ($rows rows)" test "$rows" -gt 0 ;;
        esac
        previous=$last
    done
}

long_paragraphs 60 >"$E2E_TMP/utf8.txt"
mkdir -p "$E2E_TMP/koi8r" "$E2E_TMP/utf8"
e2e_encode "$E2E_TMP/utf8.txt" UTF-8 KOI8-R "$E2E_TMP/koi8r/book.txt"
cp "$E2E_TMP/utf8.txt" "$E2E_TMP/utf8/book.txt"

for encoding in koi8r utf8; do
    echo "# $encoding"
    run_book "$encoding" "$E2E_TMP/$encoding/book.txt"
done

echo "# a quit request saves like Escape"
book="$E2E_TMP/utf8/book.txt"
cp "$book.bm" "$E2E_TMP/before-quit.bm"
e2e_start "$book" || exit 1
press R3 D3
e2e_quit
by_escape=$(saved_place "$book.bm")
e2e_check "the run moved the place: $by_escape" test "$by_escape" != "$(saved_place "$E2E_TMP/before-quit.bm")"
cp "$E2E_TMP/before-quit.bm" "$book.bm"
e2e_start "$book" || exit 1
press R3 D3
e2e_quit TERM
e2e_check_eq "the quit request ends the run normally" 0 "$E2E_STATUS"
e2e_check_eq "the quit request saves what Escape saves" "$by_escape" "$(saved_place "$book.bm")"

e2e_finish
