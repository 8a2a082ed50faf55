# lib.sh - helpers shared by the end-to-end tests of the reader: one Xvfb at
# 320x240x16 per script, the real binary run in a scratch folder that holds
# FONT.TTF, keys pressed through xdotool, screenshots taken with xwd, pixel
# checks and a pass/fail tally. Leaves the checks themselves to each script.
# Use: source it, call e2e_init "$@" (ctest passes binary, build and source
# folders), then e2e_start_xvfb; end with e2e_finish. Nothing here uses set -e.
# Pictures are compared by screen-compare (tests/tools), built beside the binary.
# Reading-position files are read and written by position-tool, built beside it too.

source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"

# Set up the run: E2E_BIN, E2E_BUILD, E2E_SOURCE, the scratch folder E2E_TMP, the cleanup trap.
e2e_init() {
    E2E_BIN=$(realpath "$1"); E2E_BUILD=$(realpath "$2"); E2E_SOURCE=$(realpath "$3")
    E2E_COMPARE=$E2E_BUILD/screen-compare
    E2E_POSITION=$E2E_BUILD/position-tool
    E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/txtreader-e2e.XXXXXX")
    E2E_PASSED=0 E2E_FAILED=0 E2E_PID= E2E_XVFB_PID= E2E_STATUS= E2E_OUT= E2E_ERR= E2E_WORKDIR=
    unset SDL_VIDEODRIVER  # the reader needs the X11 driver to show a window
    # Xlib keeps a few strings to the end of the process: not the reader's leaks.
    printf 'leak:libX11.so\n' >"$E2E_TMP/leaks.supp"
    export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$E2E_TMP/leaks.supp:print_suppressions=0"
    trap e2e_cleanup EXIT
    trap 'exit 130' INT TERM
}

# Stop the reader and Xvfb if still running and remove the scratch folder (kept when E2E_KEEP is set).
e2e_cleanup() {
    if [ -n "$E2E_PID" ] && kill -0 "$E2E_PID" 2>/dev/null; then
        kill -KILL "$E2E_PID" 2>/dev/null; wait "$E2E_PID" 2>/dev/null
    fi
    e2e_stop_xvfb
    if [ -n "${E2E_KEEP:-}" ]; then echo "scratch files kept in $E2E_TMP"; else rm -rf "$E2E_TMP"; fi
}

# Start Xvfb 320x240 on a free display (see xvfb.sh) and export DISPLAY.
# Optional: the depth (default 16), then further Xvfb arguments.
e2e_start_xvfb() {
    xvfb_start "$E2E_TMP" "$@" || return 1
    E2E_XVFB_PID=$XVFB_PID
}

# Stop the Xvfb that e2e_start_xvfb started, by its PID.
e2e_stop_xvfb() {
    [ -n "$E2E_XVFB_PID" ] || return 0
    XVFB_PID=$E2E_XVFB_PID xvfb_stop
    E2E_XVFB_PID=
}

# Make a fresh working folder (with FONT.TTF unless --no-font is given) and print its path.
e2e_workdir() {
    local dir
    dir=$(mktemp -d "$E2E_TMP/run.XXXXXX") || return 1
    [ "${1:-}" = --no-font ] || ln -s "$E2E_BUILD/FONT.TTF" "$dir/FONT.TTF"
    echo "$dir"
}

# Start the reader in the background on ARGS... from folder DIR: E2E_PID, E2E_OUT and E2E_ERR
# (files of its standard output and standard error). A command prefix in E2E_PREFIX
# (such as the one e2e_unprivileged prints) runs it.
e2e_start_in() {
    local dir=$1; shift
    E2E_WORKDIR=$dir E2E_OUT="$dir/stdout" E2E_ERR="$dir/stderr" E2E_STATUS=
    # shellcheck disable=SC2086 # the prefix is a command and its words
    (cd "$dir" && exec ${E2E_PREFIX:-} "$E2E_BIN" "$@") >"$E2E_OUT" 2>"$E2E_ERR" </dev/null &
    E2E_PID=$!
}

# Start the reader on FILE from a new working folder with the font, and wait for its window.
e2e_start() {
    e2e_start_in "$(e2e_workdir)" "$1" && e2e_wait_window
}

# Wait up to 20 s for the reader's window to be mapped; fail if the reader exits first.
# The window is found by the reader's PID, or by its class name when E2E_BY_CLASS is set:
# SDL under qemu-user sets a wrong _NET_WM_PID on some machines, and one Xvfb shows
# one reader at a time.
e2e_wait_window() {
    local tries query=(--pid "$E2E_PID")
    [ -z "${E2E_BY_CLASS:-}" ] || query=(--classname txtreader)
    for ((tries = 0; tries < 200; tries++)); do
        if xdotool search --onlyvisible "${query[@]}" >/dev/null 2>&1; then
            e2e_settle
            return 0
        fi
        kill -0 "$E2E_PID" 2>/dev/null || { echo "reader exited before showing a window"; return 1; }
        sleep 0.1
    done
    echo "no reader window after 20 s"
    return 1
}

# Press KEYS... (xdotool key names: Down, Up, Left, Right, Escape, a) one after another, then settle.
e2e_keys() {
    xdotool key --delay 40 "$@"
    e2e_settle
}

# Hold KEY down for SECONDS, release it, then settle.
e2e_hold() {
    xdotool keydown "$1"; sleep "$2"; xdotool keyup "$1"
    e2e_settle
}

# Print how many nanoseconds of CPU the running reader has used so far (0 when none runs).
e2e_cpu_ns() {
    local used=0
    [ -n "$E2E_PID" ] && read -r used _ 2>/dev/null <"/proc/$E2E_PID/schedstat"
    echo "${used:-0}"
}

# Wait until the reader is idle and the screen still: over 100 ms it used under
# 10 ms of CPU and two grabs are equal (gives up after about 8 s). The reader
# gives no sign that it has handled a key, so this is the sign.
e2e_settle() {
    local before="$E2E_TMP/settle-a.xwd" after="$E2E_TMP/settle-b.xwd" tries used_before used_after
    sleep 0.05
    used_before=$(e2e_cpu_ns); xwd -root -silent >"$before"
    for ((tries = 0; tries < 80; tries++)); do
        sleep 0.1
        used_after=$(e2e_cpu_ns); xwd -root -silent >"$after"
        if cmp -s "$before" "$after" && ((used_after - used_before < 10000000)); then
            return 0
        fi
        mv "$after" "$before"; used_before=$used_after
    done
    return 1
}

# Press KEY and wait up to SECONDS (default 3) for the screen to change; fails when
# it did not. The new screen is left in $E2E_TMP/changed.xwd. Quicker than settling,
# for keys that should move the text: each key changes the screen exactly once.
e2e_key_changes() {
    local before="$E2E_TMP/change-a.xwd" after="$E2E_TMP/changed.xwd" tries
    xwd -root -silent >"$before"
    xdotool key "$1"
    for ((tries = 0; tries < ${2:-3} * 50; tries++)); do
        xwd -root -silent >"$after"
        cmp -s "$before" "$after" || return 0
        sleep 0.02
    done
    return 1
}

# Take a screenshot of the whole display into $E2E_TMP/NAME.png and print its path.
e2e_shot() {
    local png="$E2E_TMP/$1.png"
    xwd -root -silent | convert xwd:- "$png"
    echo "$png"
}

# Wait up to SECONDS (default 10) for the reader to exit: E2E_STATUS is its status, 124 if it had to be killed.
e2e_wait_exit() {
    local limit=$(( ${1:-10} * 10 )) tries
    for ((tries = 0; tries < limit; tries++)); do
        kill -0 "$E2E_PID" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$E2E_PID" 2>/dev/null; then
        kill -KILL "$E2E_PID" 2>/dev/null; wait "$E2E_PID" 2>/dev/null
        E2E_STATUS=124
    else
        wait "$E2E_PID"; E2E_STATUS=$?
    fi
    E2E_PID=
}

# End the run with Escape (default) or with SIGTERM ("TERM"), then wait for the exit.
e2e_quit() {
    if [ "${1:-}" = TERM ]; then kill -TERM "$E2E_PID"; else xdotool key Escape; fi
    e2e_wait_exit 10
}

# Run the reader to its end from folder DIR on ARGS..., for runs that quit by themselves (start-up failures).
e2e_run_in() {
    e2e_start_in "$@"
    e2e_wait_exit 10
}

# Print the command prefix that makes files without read permission unreadable even to root.
e2e_unprivileged() {
    [ "$(id -u)" -eq 0 ] && echo "setpriv --bounding-set=-dac_override,-dac_read_search --inh-caps=-all --"
}

# Write SOURCE re-encoded from FROM to TO (iconv names) into DEST.
e2e_encode() {
    iconv -f "$2" -t "$3" "$1" >"$4"
}

# Print the lines a run prints up to and including loading the font (the display is 16 bits deep).
e2e_startup_lines() {
    printf '%s\n' "INITIALIZING SDL." "SDL INITIALIZED." "INITIALIZING SDL TTF." \
        "SDL_TTF INITIALIZED." "BITS PER PIXEL: 16" 'FONT "FONT.TTF" IS LOADED.'
}

# Print the whole standard output of a normal run on a file detected as CODEPAGE with NEWLINE
# (as the document prints them: KOI8R, UTF8, CP1251, ...; LF, CRLF, CR, UNKNOWN).
e2e_normal_run_lines() {
    local endian="LITTLE ENDIAN"
    [ "$(printf '\001\000' | od -An -tu2 | tr -d ' ')" = 1 ] || endian="BIG ENDIAN"
    e2e_startup_lines
    printf '%s\n' "MACHINE ENDIAN: $endian" "CODEPAGE: $1" "NEW LINE TYPE: $2" \
        "QUITING SDL_TTF." "QUITING SDL."
}

# Record a check: NAME, then a command; passes when the command succeeds.
e2e_check() {
    local name=$1; shift
    if "$@"; then
        E2E_PASSED=$((E2E_PASSED + 1)); echo "ok   $name"
    else
        E2E_FAILED=$((E2E_FAILED + 1)); echo "FAIL $name"
    fi
}

# Record a check that two strings are equal; on failure shows both.
e2e_check_eq() {
    if [ "$2" = "$3" ]; then
        E2E_PASSED=$((E2E_PASSED + 1)); echo "ok   $1"
    else
        E2E_FAILED=$((E2E_FAILED + 1)); echo "FAIL $1"
        echo "  expected: $(printf '%s' "$2" | sed -n '1h;1!H;${x;s/\n/ | /g;p}')"
        echo "  actual:   $(printf '%s' "$3" | sed -n '1h;1!H;${x;s/\n/ | /g;p}')"
    fi
}

# Print the tally and exit 0 when every check passed, else 1.
e2e_finish() {
    echo "$E2E_PASSED passed, $E2E_FAILED failed"
    [ "$E2E_FAILED" -eq 0 ] && [ "$E2E_PASSED" -gt 0 ]
    exit $?
}

# Print a picture as text: one line per pixel row, its gray values 0..255 separated by blanks.
e2e_rows() {
    local width
    width=$(identify -format '%w' "$1")
    convert "$1" -colorspace gray -depth 8 gray:- | od -An -v -tu1 -w"$width"
}

# Print how many pixels of a picture in rows FIRST..LAST (inclusive) are at least half bright.
e2e_bright_pixels() {
    "$E2E_COMPARE" --count --bright --rows "$2" "$3" "$1"
}

# Print the smallest k such that picture AFTER is picture BEFORE moved up by k rows
# (AFTER's row r equals BEFORE's row r + k for every row both show); -1 when none is.
# k = 0 means nothing moved. Bottom rows newly scrolled in are not compared.
e2e_shift() {
    "$E2E_COMPARE" --shift "$1" "$2"
}

# Succeed when two pictures are identical pixel for pixel.
e2e_same() {
    [ "$("$E2E_COMPARE" "$1" "$2")" = 0 ]
}

# Succeed when two pictures differ in at least one pixel.
e2e_differ() {
    ! e2e_same "$1" "$2"
}

# Succeed when rows FIRST..LAST (counted from 0) of two pictures are identical.
e2e_same_rows() {
    [ "$("$E2E_COMPARE" --rows "$3" "$4" "$1" "$2")" = 0 ]
}

# Print how many pixels differ between pictures EXPECTED and ACTUAL, in any
# of their 8-bit colours; OPTIONS... (before them) as screen-compare takes
# them: --rgb565 (in the 16-bit screen's colours), --doubled (ACTUAL shows
# EXPECTED at 2x). Prints nothing, and fails, when they cannot be compared.
e2e_differing_pixels() {
    "$E2E_COMPARE" "$@"
}

# Print a book of KIND (indented, blank, verse) in UTF-8, made of Russian
# words in lines of the lengths that kind of book has, long enough for some
# 50 screens. Lengths are in bytes (awk counts them), two to a letter.
e2e_make_book() {
    awk -v kind="$1" 'BEGIN {
        srand(23)
        n = split("дом река вечер окно свет дорога поле лес ветер снег город " \
                  "старик мальчик лодка берег утро ночь письмо песня сад " \
                  "тихо долго снова вдруг потом когда если ещё уже только " \
                  "шёл стоял смотрел говорил думал ждал знал видел помнил", w, " ")
        if (kind == "verse") {
            for (chapter = 1; chapter <= 40; chapter++) {
                printf "Глава %d\n", chapter
                for (stanza = 0; stanza < 5; stanza++) {
                    for (line = 0; line < 4; line++) {
                        words = 2 + int(rand() * 4); s = ""
                        for (i = 0; i < words; i++) s = s (i ? " " : "") w[1 + int(rand() * n)]
                        print s (line == 3 ? "." : ",")
                    }
                    if (stanza < 4) print ""
                }
                print ""; print ""
            }
            exit
        }
        for (paragraph = 0; paragraph < 160; paragraph++) {
            lines = 2 + int(rand() * 6)
            for (line = 0; line < lines; line++) {
                s = (line == 0 && kind == "indented") ? "    " : ""
                limit = (line == lines - 1) ? 16 + int(rand() * 100) : 124 + int(rand() * 16)
                while (length(s) < limit) s = s w[1 + int(rand() * n)] " "
                sub(/ $/, line == lines - 1 ? "." : ",", s)
                print s
            }
            if (kind == "blank") print ""
        }
    }'
}
