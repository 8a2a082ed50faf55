#!/usr/bin/env bash
# Resuming where the reader was left, with real keys under Xvfb: the first start
# saves offset 0; after scrolling down (blocks read forward) or up above a
# resumed position (blocks read backward) and quitting, the next start shows the
# text from the saved offset on top, and the screen before quitting was that
# same text laid out from that offset; a quit request saves like Escape.
# Arguments (from ctest): the reader binary, the build folder, the source folder.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
e2e_start_xvfb || exit 1

# The reading-position file is written beside the text, so the text lives in
# the scratch folder.
book="$E2E_TMP/book.txt"
cp "$E2E_SOURCE/samples/book.txt" "$book"
book_size=$(stat -c %s "$book")

# Print the offset a reading-position file holds (4 or 8 bytes, low byte
# first), "absent", or the byte count of a file of any other length.
saved_offset() {
    [ -f "$1" ] || { echo absent; return; }
    local bytes i value=0
    read -r -a bytes <<<"$(od -An -v -tu1 "$1" | tr '\n' ' ')"
    case ${#bytes[@]} in
    4 | 8) ;;
    *) echo "${#bytes[@]} bytes"; return ;;
    esac
    for ((i = ${#bytes[@]} - 1; i >= 0; i--)); do value=$((value * 256 + bytes[i])); done
    if [ ${#bytes[@]} -eq 4 ] && [ "$value" -ge 2147483648 ]; then value=$((value - 4294967296)); fi
    echo "$value"
}

# Succeed when OFFSET lies inside the book, after its first byte.
inside_book() {
    [[ $1 =~ ^[0-9]+$ ]] && [ "$1" -gt 0 ] && [ "$1" -lt "$book_size" ]
}

# Run the reader on the book's text from byte OFFSET on, as a file of its own
# that has never been opened, and save its first screen as NAME.
shot_of_text_from() {
    local folder="$E2E_TMP/from-$1"
    mkdir -p "$folder"
    tail -c +"$(($1 + 1))" "$book" >"$folder/book.txt"
    e2e_start "$folder/book.txt" || return 1
    e2e_shot "$2" >/dev/null
    e2e_quit
}

# Print the first row of picture WHOLE whose next ROWS rows are the first ROWS
# rows of picture PART, or -1.
rows_found_at() {
    awk -v rows="$3" '
        NR == FNR { part[FNR] = $0; next }
        { whole[FNR] = $0; n = FNR }
        END {
            for (k = 0; k + rows <= n; k++) {
                same = 1
                for (r = 1; r <= rows; r++) if (whole[k + r] != part[r]) { same = 0; break }
                if (same) { print k; exit }
            }
            print -1
        }' <(e2e_rows "$1") <(e2e_rows "$2")
}

# Succeed when the first ROWS rows of picture PART are rows AT.. of picture WHOLE.
rows_match_at() {
    awk -v at="$3" -v rows="$4" '
        NR == FNR { part[FNR] = $0; next }
        FNR > at && FNR <= at + rows && $0 != part[FNR - at] { bad = 1 }
        END { exit bad || at < 0 || FNR < at + rows }' <(e2e_rows "$1") <(e2e_rows "$2")
}

# Rows compared from the top of a screen: a few lines of text, few enough to
# stay inside the block at the top.
TOP_ROWS=48
HALF_SCREEN_DOWNS=60   # 60 Down keys of 2 rows: half a screen

# Scroll the running reader down half a screen at a time until its screen shows
# the first TOP_ROWS rows of picture BEFORE; print how far down that is, or -1.
depth_of_screen() {
    local before=$1 name=$2 step found
    for ((step = 0; step < 16; step++)); do
        found=$(rows_found_at "$before" "$(e2e_shot "$name-$step")" "$TOP_ROWS")
        if [ "$found" -ge 0 ]; then
            echo $((step * HALF_SCREEN_DOWNS * 2 + found))
            return
        fi
        xdotool key --delay 15 $(printf 'Down %.0s' $(seq "$HALF_SCREEN_DOWNS"))
        e2e_settle
    done
    echo -1
}

position="$book.bm"

# The running reader stands two screens above where the run is to end: keep the
# three screens down to there as one picture NAME-strip (the run's last screen
# at its row 480) and the last screen as NAME.
keep_last_screens() {
    e2e_shot "$1-above2" >/dev/null
    e2e_keys Right
    e2e_shot "$1-above1" >/dev/null
    e2e_keys Right
    e2e_shot "$1" >/dev/null
    convert "$E2E_TMP/$1-above2.png" "$E2E_TMP/$1-above1.png" "$E2E_TMP/$1.png" -append \
        "$E2E_TMP/$1-strip.png"
}

# After a run kept its last screens as NAME and saved OFFSET: a restart shows
# the text from OFFSET on top, exactly as a file holding only that text shows
# it; the run's last screen is that text some rows down; and those rows up from
# the run's last screen, where the block at its top began, the run showed what
# the restart shows on top. The reading-position file is put back afterwards.
check_resume() {
    local name=$1 offset=$2 restart depth
    shot_of_text_from "$offset" "$name-text-from"
    cp "$position" "$E2E_TMP/$name.bm"
    e2e_start "$book" || return 1
    restart=$(e2e_shot "$name-restart")
    e2e_check "the restart shows the text from the saved offset on top" \
        e2e_same "$E2E_TMP/$name-text-from.png" "$restart"
    e2e_check "the rows compared show text" \
        test "$(e2e_bright_pixels "$E2E_TMP/$name.png" 0 $((TOP_ROWS - 1)))" -gt 0
    depth=$(depth_of_screen "$E2E_TMP/$name.png" "$name-restart")
    e2e_check "the last screen was the resumed text, $depth rows down" test "$depth" -ge 0
    e2e_check "the restart's top is where the top block began in the run" \
        rows_match_at "$restart" "$E2E_TMP/$name-strip.png" $((480 - depth)) "$TOP_ROWS"
    e2e_quit
    cp "$E2E_TMP/$name.bm" "$position"
}

echo "# first start"
e2e_start "$book" || exit 1
first=$(e2e_shot first)
e2e_check "the first screen shows text" test "$(e2e_bright_pixels "$first" 0 239)" -gt 0
e2e_quit
e2e_check_eq "a first run ends normally" 0 "$E2E_STATUS"
e2e_check_eq "quitting at once leaves a 4-byte file" 4 "$(stat -c %s "$position" 2>/dev/null)"
e2e_check_eq "it holds offset 0" 0 "$(saved_offset "$position")"

echo "# scrolled down through blocks read forward"
e2e_start "$book" || exit 1
e2e_check "offset 0 resumes at the start" e2e_same "$first" "$(e2e_shot resumed-at-start)"
e2e_keys Right Right Right Right Down Down Down Down Down Down Down
keep_last_screens down
e2e_quit
down_offset=$(saved_offset "$position")
e2e_check "the saved offset lies in the book: $down_offset" inside_book "$down_offset"
check_resume down "$down_offset"

echo "# scrolled up through blocks read backward above a resumed position"
e2e_start "$book" || exit 1
e2e_keys Left Left Left Left Up Up Up Up Up
keep_last_screens up
e2e_quit
up_offset=$(saved_offset "$position")
e2e_check "the saved offset lies above the resumed one: $up_offset < $down_offset" \
    test "$up_offset" -lt "$down_offset"
check_resume up "$up_offset"

echo "# quitting without scrolling keeps the offset"
e2e_start "$book" || exit 1
e2e_quit
e2e_check_eq "the offset read at the start is written back" "$up_offset" "$(saved_offset "$position")"

echo "# a quit request saves like Escape"
cp "$position" "$E2E_TMP/before-quit.bm"
e2e_start "$book" || exit 1
e2e_keys Right Right Right Down Down Down
e2e_quit
by_escape=$(saved_offset "$position")
e2e_check "the run moved the position: $by_escape after $up_offset" \
    test "$by_escape" != "$up_offset"
cp "$E2E_TMP/before-quit.bm" "$position"
e2e_start "$book" || exit 1
e2e_keys Right Right Right Down Down Down
e2e_quit TERM
e2e_check_eq "the quit request ends the run normally" 0 "$E2E_STATUS"
e2e_check_eq "the quit request saves what Escape saves" "$by_escape" "$(saved_offset "$position")"

e2e_finish
