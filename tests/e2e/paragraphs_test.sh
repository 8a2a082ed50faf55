#!/usr/bin/env bash
# A book of one paragraph per line keeps its paragraphs on screen: every
# paragraph of the text begins with a full block glyph, and on every screen,
# paging down and then back up (where blocks are read backward), each full
# block stands at the left edge of a screen line. The same paragraphs
# hard-wrapped are joined into flowing text, which puts full blocks inside
# lines: that shows the check sees a paragraph that does not begin a line.
# Nothing new is printed. In UTF-8 and KOI8-R.
# Arguments: the txtreader binary, the build folder, the source folder.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
e2e_start_xvfb || exit 1

pages=12

# Paragraphs of narration (about 200 characters) and dialogue (20 to 80),
# each beginning with the full block U+2588, which KOI8-R holds too.
paragraphs() {
    local i narration=(
        "Утром над рекой стоял такой густой туман, что лодки у причала угадывались только по скрипу уключин."
        "Старый паромщик, не торопясь, раскладывал на скамье сети и что-то бормотал себе под нос."
        "Дорога к станции шла через березовую рощу, и в сырую погоду ее развозило так, что телеги вязли по самые оси."
        "Письма приходили редко, и каждое читали вслух, по нескольку раз, пока бумага не начинала рваться на сгибах."
    ) dialogue=(
        "- Ты придешь завтра? - спросила она."
        "- Приду, если не будет дождя."
        "- А если будет, то тем более приду, - засмеялся он."
    )
    for ((i = 0; i < 60; i++)); do
        if ((i % 2 == 0)); then
            echo "█ ${narration[i % 4]} ${narration[(i / 2 + 1) % 4]}"
        else
            echo "█ ${dialogue[i % 3]}"
        fi
    done
}

# Print the x and y of the top left corner of every full block wholly on the
# screen in picture FILE, one a line: the corner of each bright area of at
# least 9 x 14 pixels (no letter has one) with dark pixels left of and above it.
full_blocks_at() {
    e2e_rows "$1" | awk -v w=9 -v h=14 '
        { for (x = 1; x <= NF; x++) lit[NR, x] = $x >= 128; rows = NR; cols = NF }
        END {
            for (y = 1; y + h - 1 <= rows; y++)
                for (x = 1; x + w - 1 <= cols; x++) {
                    if (!lit[y, x] || (x > 1 && lit[y, x - 1]) || (y > 1 && lit[y - 1, x])) continue
                    solid = 1
                    for (dy = 0; dy < h && solid; dy++)
                        for (dx = 0; dx < w; dx++) if (!lit[y + dy, x + dx]) { solid = 0; break }
                    if (solid) print x - 1, y - 1
                }
        }'
}

# The text begins 1 pixel in (the glyphs' own left bearing); a paragraph
# joined to the one before would begin far to the right.
LEFT_EDGE_MOST=2

# Succeed when picture FILE shows at least one full block and every one at
# the left edge; on failure say where they are.
blocks_at_left_edge() {
    local xs
    xs=$(full_blocks_at "$1" | cut -d ' ' -f 1 | tr '\n' ' ')
    if [ -z "$xs" ]; then echo "  no full block on $1"; return 1; fi
    for x in $xs; do
        [ "$x" -le "$LEFT_EDGE_MOST" ] || { echo "  full blocks at x = $xs"; return 1; }
    done
}

# Succeed when picture FILE shows a full block away from the left edge.
block_inside_a_line() {
    local x
    for x in $(full_blocks_at "$1" | cut -d ' ' -f 1); do
        [ "$x" -gt "$LEFT_EDGE_MOST" ] && return 0
    done
    return 1
}

# Succeed when picture FILE shows a full block at the top left corner.
first_paragraph_on_top() {
    full_blocks_at "$1" | awk -v most="$LEFT_EDGE_MOST" '$1 <= most && $2 <= 1 { found = 1 }
                                                         END { exit !found }'
}

paragraphs >"$E2E_TMP/lines-UTF-8.txt"
# The same paragraphs wrapped as a hard-wrapping tool does it: fold counts
# bytes, and these letters take two in UTF-8, so 144 bytes are some 72
# characters.
fold -s -w 144 "$E2E_TMP/lines-UTF-8.txt" | sed 's/ *$//' >"$E2E_TMP/hard-UTF-8.txt"

for name in UTF-8 KOI8-R; do
    lines="$E2E_TMP/lines-$name.txt"
    [ "$name" = UTF-8 ] || e2e_encode "$E2E_TMP/lines-UTF-8.txt" UTF-8 "$name" "$lines"
    codepage=$(echo "$name" | tr -d '-')
    e2e_start "$lines"
    shot=$(e2e_shot "first-$name")
    e2e_check "$name: every paragraph on the first screen begins a line" blocks_at_left_edge "$shot"
    e2e_check "$name: several paragraphs on the first screen" \
        test "$(full_blocks_at "$shot" | wc -l)" -ge 3

    bad=()
    for ((page = 1; page <= pages; page++)); do
        e2e_key_changes Right || { bad+=("Right $page did not move"); continue; }
        blocks_at_left_edge "$E2E_TMP/changed.xwd" >/dev/null || bad+=("down $page")
    done
    # Back up to the start, over blocks read backward; their lines may break
    # elsewhere than forward, so the number of screens may differ by one.
    for ((page = 1; page <= 2 * pages; page++)); do
        e2e_key_changes Left 2 || break
        blocks_at_left_edge "$E2E_TMP/changed.xwd" >/dev/null || bad+=("up $page")
    done
    e2e_check_eq "$name: paging down $pages screens and back, paragraphs begin lines" "" "${bad[*]}"
    # Lines may break elsewhere than forward, but the first paragraph begins
    # at the top left again.
    e2e_check "$name: the first paragraph at the top again" \
        first_paragraph_on_top "$(e2e_shot "again-$name")"

    e2e_quit
    e2e_check_eq "$name: exit status" 0 "$E2E_STATUS"
    e2e_check_eq "$name: the lines printed are the usual ones" \
        "$(e2e_normal_run_lines "$codepage" LF)" "$(cat "$E2E_OUT")"
done

e2e_start "$E2E_TMP/hard-UTF-8.txt"
e2e_check "hard-wrapped: paragraphs run on inside lines" block_inside_a_line "$(e2e_shot hard)"
e2e_quit

e2e_finish
