#!/usr/bin/env bash
# Paging through the whole sample book, with Right to its end and with Left back
# to its start, in a one-byte and a multi-byte encoding: text on every screen,
# the same screens in both encodings, the ends hold, and the first screen
# comes back whole at the top; so must it on a text of long numbered lines.
# Arguments: the txtreader binary, the build folder, the source folder.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
e2e_start_xvfb || exit 1

book="$E2E_SOURCE/samples/book.txt"  # stored in KOI8-R
most_pages=2000
# A screen holds far less than 2000 characters, so a book needs at least this many.
fewest_pages=$(($(wc -c <"$book") / 2000))

# Presses KEY until the screen stops changing; prints a line per screen: its
# checksum and how many bright pixels it has.
page_through() {
    local pages=0
    while [ "$pages" -lt "$most_pages" ] && e2e_key_changes "$1" 2; do
        pages=$((pages + 1))
        echo "$(md5sum <"$E2E_TMP/changed.xwd" | cut -c1-32) $(e2e_bright_pixels "$E2E_TMP/changed.xwd" 0 239)"
    done
}

# Succeeds when every screen in the list FILE has text.
text_on_every_screen() {
    awk '$2 == 0 { dark = 1 } END { exit dark }' "$1"
}

# Pages the text NAME with KEY to its EDGE (end or start), keeping the list of
# screens as WAY-NAME (WAY forward or backward), and checks how many screens
# there were and that each had text.
page_to_edge() {
    local name=$1 key=$2 way=$3 edge=$4 pages
    page_through "$key" >"$E2E_TMP/$way-$name"
    pages=$(wc -l <"$E2E_TMP/$way-$name")
    e2e_check "$name: $key reaches the $edge after $pages screens" \
        test "$pages" -ge "$fewest_pages" -a "$pages" -lt "$most_pages"
    e2e_check "$name: text on every screen $way" text_on_every_screen "$E2E_TMP/$way-$name"
}

for name in KOI8-R UTF-8; do
    file="$E2E_TMP/book-$name.txt"
    e2e_encode "$book" KOI8-R "$name" "$file"
    e2e_start "$file"
    first=$(e2e_shot "first-$name")

    page_to_edge "$name" Right forward end
    end=$(e2e_shot "end-$name")
    e2e_keys Right Down
    e2e_check "$name: Right and Down at the end move nothing" e2e_same "$end" "$(e2e_shot "past-end-$name")"

    page_to_edge "$name" Left backward start
    start=$(e2e_shot "start-$name")
    e2e_check "$name: the first screen again at the top" e2e_same "$first" "$start"
    e2e_keys Left Up
    e2e_check "$name: Left and Up at the start move nothing" e2e_same "$start" "$(e2e_shot "before-start-$name")"

    e2e_quit
    e2e_check_eq "$name: exit status" 0 "$E2E_STATUS"
done

e2e_check "the same screens forward in both encodings" \
    cmp -s "$E2E_TMP/forward-KOI8-R" "$E2E_TMP/forward-UTF-8"
e2e_check "the same screens backward in both encodings" \
    cmp -s "$E2E_TMP/backward-KOI8-R" "$E2E_TMP/backward-UTF-8"

# Numbered lines of Cyrillic prose: paged 8 screens down and 11 back up, the
# top of the file must be the screen a fresh start showed, and quitting there
# must save offset 0. The file's first character once stood alone on the top
# line here, and offset 1 was saved.
numbered="$E2E_TMP/numbered.txt"
for ((i = 0; i < 4500; i++)); do
    printf '%04d Дом стоял у реки, и вечером в окнах долго горел свет.\n' "$i"
done >"$numbered"
if e2e_start "$numbered"; then
    fresh=$(e2e_shot numbered-fresh)
    e2e_keys Right Right Right Right Right Right Right Right
    e2e_keys Left Left Left Left Left Left Left Left Left Left Left
    e2e_check "paged back to the top: the screen of a fresh start" \
        e2e_same "$fresh" "$(e2e_shot numbered-back)"
    e2e_quit
    e2e_check_eq "paged back to the top: offset 0 and no rows saved" "0 0" "$("$E2E_POSITION" read "$numbered.bm")"
else
    e2e_check "numbered lines: starts and shows a window" false
fi

e2e_finish
