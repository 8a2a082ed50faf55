#!/usr/bin/env bash
# The reader on the sample book under Xvfb: what a normal run prints in each
# encoding, how it ends on Escape and on a quit request, and how the arrow keys,
# a held key and other input move the text.
# Arguments: the txtreader binary, the build folder, the source folder.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
e2e_start_xvfb || exit 1

book="$E2E_SOURCE/samples/book.txt"  # stored in KOI8-R

# Succeed when reading-position file FILE holds a place (see position-tool).
is_saved_place() {
    [[ $("$E2E_POSITION" read "$1") =~ ^[0-9]+\ -?[0-9]+$ ]]
}

# iconv's name for an encoding, then the reader's.
encodings=(
    "KOI8-R    KOI8R"
    "UTF-8     UTF8"
    "CP1251    CP1251"
    "CP866     CP866"
    "UTF-16    UTF16LE"  # iconv puts a byte-order mark first, then little-endian units
    "UTF-16BE  UTF16BE"
    "UTF-32    UTF32LE"
)

koi8_screen=
for row in "${encodings[@]}"; do
    read -r name codepage <<<"$row"
    file="$E2E_TMP/book-$name.txt"
    e2e_encode "$book" KOI8-R "$name" "$file"
    e2e_start "$file"
    shot=$(e2e_shot "first-$name")
    e2e_check "$name: text in the upper rows" test "$(e2e_bright_pixels "$shot" 0 59)" -gt 200
    [ -n "$koi8_screen" ] || koi8_screen=$shot
    e2e_check "$name: the same first screen as in KOI8-R" e2e_same "$koi8_screen" "$shot"
    e2e_quit
    e2e_check_eq "$name: exit status after Escape" 0 "$E2E_STATUS"
    e2e_check_eq "$name: standard output" "$(e2e_normal_run_lines "$codepage" LF)" "$(cat "$E2E_OUT")"
    e2e_check "$name: nothing on standard error" test ! -s "$E2E_ERR"
done

# CR LF line ends fold like LF ones; SIGTERM arrives as a quit request.
crlf="$E2E_TMP/book-crlf.txt"
sed 's/$/\r/' "$book" >"$crlf"
e2e_start "$crlf"
e2e_check "CRLF: the same first screen as with LF" e2e_same "$koi8_screen" "$(e2e_shot first-crlf)"
e2e_quit TERM
e2e_check_eq "SIGTERM: exit status" 0 "$E2E_STATUS"
e2e_check_eq "SIGTERM: standard output" "$(e2e_normal_run_lines KOI8R CRLF)" "$(cat "$E2E_OUT")"
e2e_check "SIGTERM: the reading position is saved" is_saved_place "$crlf.bm"

# Scrolling, from the start of a fresh copy.
file="$E2E_TMP/scroll.txt"
cp "$book" "$file"
e2e_start "$file"
top=$(e2e_shot top)

e2e_keys Up
e2e_check "Up at the top moves nothing" e2e_same "$top" "$(e2e_shot up-at-top)"
e2e_keys Left
e2e_check "Left at the top moves nothing" e2e_same "$top" "$(e2e_shot left-at-top)"

e2e_keys Down
down=$(e2e_shot down)
e2e_check_eq "Down moves the text up by 2 rows" 2 "$(e2e_shift "$top" "$down")"
e2e_keys Up
e2e_check "Up after Down gives back the first screen" e2e_same "$top" "$(e2e_shot down-up)"

# Less than a screen above the top row: Left stops at the start of the text.
e2e_keys Down Down Down Down Down
e2e_keys Left
e2e_check "Left from 10 rows down goes back to the start" e2e_same "$top" "$(e2e_shot short-left)"

# Right moves exactly 240 rows: 119 Ups leave 2 rows to go, one more is the start.
e2e_keys Right
right=$(e2e_shot right)
e2e_check "Right shows text" test "$(e2e_bright_pixels "$right" 0 239)" -gt 200
xdotool key --delay 15 $(printf 'Up %.0s' $(seq 119))
e2e_settle
e2e_check_eq "Right then 119 Ups: 2 rows below the start" 2 "$(e2e_shift "$top" "$(e2e_shot up119)")"
e2e_keys Up
e2e_check "and one Up more: the start" e2e_same "$top" "$(e2e_shot up120)"

e2e_keys Right Right Right
middle=$(e2e_shot middle)
e2e_keys Right Left
e2e_check "Right then Left gives back the same screen" e2e_same "$middle" "$(e2e_shot right-left)"

e2e_keys a space Return Home End
xdotool mousemove 100 100 click 1 mousemove 200 50
e2e_settle
e2e_check "other keys and the mouse move nothing" e2e_same "$middle" "$(e2e_shot others)"

# Key repeat: once at once, again after 500 ms, then every 30 ms.
e2e_hold Down 0.25
short=$(e2e_shot short-hold)
e2e_check_eq "Down held 0.25 s: one step" 2 "$(e2e_shift "$middle" "$short")"
started=$(date +%s%N)
xdotool keydown Down; sleep 1.2; xdotool keyup Down
held_ms=$((($(date +%s%N) - started) / 1000000))
e2e_settle
rows=$(e2e_shift "$short" "$(e2e_shot long-hold)")
most=$((2 * (1 + (held_ms - 500) / 30 + 2)))
e2e_check "Down held 1.2 s repeats: $rows rows, at most $most" \
    test "$rows" -ge 20 -a "$rows" -le "$most" -a $((rows % 2)) -eq 0

e2e_quit
e2e_check_eq "exit status after scrolling" 0 "$E2E_STATUS"
e2e_check "nothing on standard error after scrolling" test ! -s "$E2E_ERR"
e2e_check "the reading position is saved" is_saved_place "$file.bm"

e2e_finish
