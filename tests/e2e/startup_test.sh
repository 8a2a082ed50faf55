#!/usr/bin/env bash
# Start-ups that cannot show a text: no argument, no video driver, no font, a file
# that is missing, a directory, unreadable, a FIFO or a device; and an empty
# file, which shows a black screen. Each says why on one line, ends with the
# right status, does not hang, and writes no reading-position file.
# Arguments: the txtreader binary, the build folder, the source folder.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
e2e_start_xvfb || exit 1

text="$E2E_TMP/text.txt"
printf 'A short text\nof two lines.\n' >"$text"

e2e_run_in "$(e2e_workdir)"
e2e_check_eq "no argument: status" 1 "$E2E_STATUS"
e2e_check_eq "no argument: usage line" "USAGE: TXTREADER FILE" "$(cat "$E2E_OUT")"
e2e_check "no argument: nothing on standard error" test ! -s "$E2E_ERR"

# A video driver that does not exist makes SDL_Init fail.
SDL_VIDEODRIVER=none e2e_run_in "$(e2e_workdir)" "$text"
e2e_check_eq "no video driver: status" 1 "$E2E_STATUS"
e2e_check "no video driver: the SDL line" grep -qx 'COULD NOT INITIALIZE SDL: ..*\.' "$E2E_OUT"
e2e_check_eq "no video driver: nothing after it" 2 "$(wc -l <"$E2E_OUT")"

e2e_run_in "$(e2e_workdir --no-font)" "$text"
e2e_check_eq "no FONT.TTF: status" 1 "$E2E_STATUS"
e2e_check_eq "no FONT.TTF: start-up lines" "$(e2e_startup_lines | head -n 5)" "$(head -n 5 "$E2E_OUT")"
e2e_check "no FONT.TTF: the font line, last" grep -qx 'TTF_OPENFONT: ..*\.' <(tail -n +6 "$E2E_OUT")
e2e_check_eq "no FONT.TTF: the text file is not opened" 6 "$(wc -l <"$E2E_OUT")"
e2e_check "no FONT.TTF: nothing on standard error" test ! -s "$E2E_ERR"
e2e_check "no FONT.TTF: no reading-position file" test ! -e "$text.bm"

# Each refused file: its path, then the reason the reader gives.
mkdir "$E2E_TMP/folder"
mkfifo "$E2E_TMP/fifo"
printf 'secret\n' >"$E2E_TMP/locked.txt"
chmod 000 "$E2E_TMP/locked.txt"
refused=(
    "$E2E_TMP/missing.txt|NO SUCH FILE OR DIRECTORY"
    "$E2E_TMP/folder|IS A DIRECTORY"
    "$E2E_TMP/fifo|NOT A REGULAR FILE"
    "/dev/zero|NOT A REGULAR FILE"
)
for row in "${refused[@]}"; do
    path=${row%|*} reason=${row#*|}
    e2e_run_in "$(e2e_workdir)" "$path"
    e2e_check_eq "$path: status" 1 "$E2E_STATUS"
    e2e_check_eq "$path: output" "$(e2e_startup_lines; echo "CANNOT OPEN \"$path\": $reason.")" \
        "$(cat "$E2E_OUT")"
    e2e_check "$path: no reading-position file" test ! -e "$path.bm"
    e2e_check "$path: nothing on standard error" test ! -s "$E2E_ERR"
done

# Root reads files without read permission unless it gives up that privilege.
locked="$E2E_TMP/locked.txt"
E2E_PREFIX=$(e2e_unprivileged) e2e_run_in "$(e2e_workdir)" "$locked"
e2e_check_eq "unreadable file: status" 1 "$E2E_STATUS"
e2e_check_eq "unreadable file: output" \
    "$(e2e_startup_lines; echo "CANNOT OPEN \"$locked\": PERMISSION DENIED.")" "$(cat "$E2E_OUT")"
e2e_check "unreadable file: no reading-position file" test ! -e "$locked.bm"

# An empty file: no text to show, yet the keys and Escape work as usual.
empty="$E2E_TMP/empty.txt"
: >"$empty"
e2e_start "$empty"
e2e_check_eq "empty file: a black screen" 0 "$(e2e_bright_pixels "$(e2e_shot empty)" 0 239)"
e2e_keys Down Right Up Left Down
e2e_check_eq "empty file: still black after the arrow keys" 0 "$(e2e_bright_pixels "$(e2e_shot empty-keys)" 0 239)"
e2e_quit
e2e_check_eq "empty file: exit status" 0 "$E2E_STATUS"
e2e_check_eq "empty file: output" "$(e2e_normal_run_lines CP866 UNKNOWN)" "$(cat "$E2E_OUT")"
e2e_check "empty file: no reading-position file" test ! -e "$empty.bm"
e2e_check "empty file: nothing on standard error" test ! -s "$E2E_ERR"

e2e_finish
