#!/usr/bin/env bash
# One layout per text, whichever way the reader arrives at it. Generated
# Russian books of three kinds (indented paragraphs; paragraphs between
# blank lines; chapters headed "Глава N" on a line of their own above stanzas
# of short lines), each in KOI8-R, UTF-8 and UTF-16LE: paged Right for 42
# screens and Left back to the start, every screen on the way back must be
# the screen at that place on the way forward, pixel for pixel, also where it
# is reached by 2-pixel steps of Up and Down; quitting on a screen reached by
# paging back, the next start shows it, and paging back from there goes on
# with the same screens. Then exact resume at a dozen places in a text of
# short indented paragraphs, and the end of texts that end with one newline,
# several or none: paging far past it leaves the last line with glyphs at the
# top, alone, and the next start shows that screen.
# Arguments: the txtreader binary, the build folder, the source folder.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
e2e_start_xvfb || exit 1

SCREENS=42

# Writes FILE in ENCODING from UTF-8 on standard input; UTF-16LE with its mark.
encode_to() {
    case $1 in
        UTF-16LE) { printf '\377\376'; iconv -f UTF-8 -t UTF-16LE; } >"$2" ;;
        *) iconv -f UTF-8 -t "$1" >"$2" ;;
    esac
}

# The checksum of the screen xwd wrote to FILE (default: the screen now).
screen_sum() {
    if [ -n "${1:-}" ]; then md5sum <"$1" | cut -c1-32; else xwd -root -silent | md5sum | cut -c1-32; fi
}

# Presses KEY COUNT times, 4 ms apart, then waits until the reader is idle.
press_many() {
    xdotool key --delay 4 --repeat "$2" "$1"
    e2e_settle
}

# Pages a book forward and back; NAME labels the checks.
check_book() {
    local name=$1 file=$2 i ok=1 sweeps=0 mismatch=
    local -a forward
    e2e_start "$file" || { e2e_check "$name: starts" false; return; }
    forward[0]=$(screen_sum)
    for ((i = 1; i <= SCREENS; i++)); do
        if ! e2e_key_changes Right 3; then ok=0; echo "  no change at screen $i"; break; fi
        forward[i]=$(screen_sum "$E2E_TMP/changed.xwd")
    done
    e2e_check "$name: $SCREENS screens forward" test "$ok" = 1
    [ "$ok" = 1 ] || { e2e_quit; return; }
    e2e_settle

    # Back to the middle: Left, and every fifth screen 120 Up steps (one
    # screen) after a sweep of Down and Up steps, which must bring back the
    # screen it left.
    for ((i = SCREENS - 1; i >= SCREENS / 2; i--)); do
        if ((i % 5 == 0)); then
            press_many Down 37
            press_many Up 37
            [ "$(screen_sum)" = "${forward[i + 1]}" ] || mismatch+=" sweep@$((i + 1))"
            press_many Up 120
            sweeps=$((sweeps + 1))
        else
            xdotool key Left
            e2e_settle
        fi
        [ "$(screen_sum)" = "${forward[i]}" ] || mismatch+=" $i"
    done
    e2e_check_eq "$name: screens back to the middle as they were forward (with $sweeps sweeps)" "" "$mismatch"

    # Quit on a screen reached by paging back: the next start shows it, and
    # the screens above it come back as they were.
    e2e_quit
    e2e_start "$file" || { e2e_check "$name: starts again" false; return; }
    e2e_check_eq "$name: the next start shows the screen left" "${forward[SCREENS / 2]}" "$(screen_sum)"
    mismatch=
    for ((i = SCREENS / 2 - 1; i >= 0; i--)); do
        xdotool key Left
        e2e_settle
        [ "$(screen_sum)" = "${forward[i]}" ] || mismatch+=" $i"
    done
    e2e_check_eq "$name: screens back to the start as they were forward" "" "$mismatch"
    e2e_quit
}

for kind in indented blank verse; do
    e2e_make_book "$kind" >"$E2E_TMP/$kind.utf8"
    for encoding in KOI8-R UTF-8 UTF-16LE; do
        file="$E2E_TMP/$kind-$encoding.txt"
        encode_to "$encoding" "$file" <"$E2E_TMP/$kind.utf8"
        check_book "$kind $encoding" "$file"
    done
done

# Exact resume: short indented paragraphs of one to three lines, dialogue
# mostly; a dozen places reached by Right and Down, each quit and restarted.
awk 'BEGIN {
    srand(7)
    n = split("- Да, - сказал он тихо. Она не ответила и долго смотрела " \
              "в окно, где над рекой поднимался туман, и ждала утра.", w, " ")
    for (p = 0; p < 300; p++) {
        lines = 1 + int(rand() * 3)
        for (l = 0; l < lines; l++) {
            s = l == 0 ? "  " : ""; limit = l == lines - 1 ? 10 + int(rand() * 40) : 60
            i = 1 + int(rand() * n)
            while (length(s) < limit) { s = s w[i] " "; i = i % n + 1 }
            print s
        }
    }
}' >"$E2E_TMP/dialogue.txt"
mismatch=
if e2e_start "$E2E_TMP/dialogue.txt"; then
    for ((place = 1; place <= 12; place++)); do
        press_many Right $((place % 3 + 1))
        press_many Down $((place * 7 % 23 + 1))
        left=$(screen_sum)
        e2e_quit
        e2e_start "$E2E_TMP/dialogue.txt" || break
        [ "$(screen_sum)" = "$left" ] || mismatch+=" $place"
    done
    e2e_quit
fi
e2e_check_eq "short paragraphs: a dozen starts show the screen left" "" "$mismatch"

# The end: 40 lines of some 170 characters, ending with one newline, with
# several, and with none; 20 screens past the end the text's last line is at
# the top, alone, and the next start shows it.
line=$(printf 'Длинная строка текста, в которой нет ничего, кроме слов, и слова идут одно за другим до самого края экрана и дальше, %.0s' 1)
for tail in one several none; do
    file="$E2E_TMP/end-$tail.txt"
    for ((i = 1; i <= 40; i++)); do printf '%s %d конец строки.\n' "$line" "$i"; done >"$file"
    case $tail in
        several) printf '\n\n\n' >>"$file" ;;
        none) truncate -s -1 "$file" ;;
    esac
    e2e_start "$file" || { e2e_check "ends with $tail: starts" false; continue; }
    press_many Right 40
    shot=$(e2e_shot "end-$tail")
    top=$(e2e_bright_pixels "$shot" 0 16)
    below=$(e2e_bright_pixels "$shot" 20 239)
    e2e_check "ends with $tail newline(s): the last line alone at the top ($top, $below)" \
        test "$top" -gt 0 -a "$below" -eq 0
    left=$(screen_sum)
    e2e_quit
    e2e_start "$file" || continue
    e2e_check_eq "ends with $tail newline(s): the next start shows it" "$left" "$(screen_sum)"
    e2e_quit
done

e2e_finish
