#!/usr/bin/env bash
# A handheld's shoulder buttons page as the arrows do: Tab (left shoulder) and
# PageUp go back a screen as Left does, BackSpace (right shoulder) and
# PageDown go on a screen as Right does. Each key is pressed in a run of its
# own, from the same place two screens into the sample book, and its screen
# must be the one its arrow shows from there, and differ from the screen
# before it.
# Arguments: the txtreader binary, the build folder, the source folder.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
e2e_start_xvfb || exit 1

file="$E2E_TMP/book.txt"
cp "$E2E_SOURCE/samples/book.txt" "$file"

# Press KEY (xdotool's name) two screens into the book in a new run, the .bm
# of the last run removed first: its screen is left in $E2E_TMP/after-KEY.png,
# the one before it in before-KEY.png.
press_in_new_run() {
    rm -f "$file.bm"
    e2e_start "$file" || return 1
    e2e_keys Right Right
    e2e_shot "before-$1" >/dev/null
    e2e_keys "$1"
    e2e_shot "after-$1" >/dev/null
    e2e_quit
}

# Each button and the arrow it pages like.
buttons=(
    "Tab        Left"
    "Prior      Left"
    "BackSpace  Right"
    "Next       Right"
)
for arrow in Left Right; do
    press_in_new_run "$arrow"
    e2e_check "$arrow moves the text" e2e_differ "$E2E_TMP/before-$arrow.png" "$E2E_TMP/after-$arrow.png"
done
for row in "${buttons[@]}"; do
    read -r button arrow <<<"$row"
    press_in_new_run "$button"
    e2e_check "$button shows the screen $arrow shows" \
        e2e_same "$E2E_TMP/after-$arrow.png" "$E2E_TMP/after-$button.png"
    e2e_check "$button moves the text" e2e_differ "$E2E_TMP/before-$button.png" "$E2E_TMP/after-$button.png"
    e2e_check_eq "$button: exit status after Escape" 0 "$E2E_STATUS"
done
e2e_finish
