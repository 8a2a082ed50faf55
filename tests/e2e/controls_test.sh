#!/usr/bin/env bash
# Tabs and control characters on the real screen: a file with tab-indented
# paragraphs, two tabs, a tab across the wrap width, stray CRs of another
# newline convention, a NUL, a bell, an escape, a delete, a form feed and a
# final Ctrl-Z must show no missing-glyph box anywhere. The box is found by its
# shape, taken from the reader's own rendering of a character the font lacks.
# Arguments: the txtreader binary, the build folder, the source folder.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
e2e_start_xvfb || exit 1

mark=$'\357\273\277'     # UTF-8 byte-order mark: the files are read as UTF-8
missing=$'\356\200\200'  # U+E000, private use: FONT.TTF has no glyph for it

# Print the gray rows of picture PNG cut to the box around its lit pixels.
trimmed_rows() {
    convert "$1" -trim +repage "$1.trim.png" && e2e_rows "$1.trim.png"
}

# Print "x y" for every place where the shape of the box in TEMPLATE (gray
# rows) shows on SCREEN (gray rows): each lit pixel of the box lit there too,
# each dark pixel inside its outline dark. The outline's own border row and
# column are not asked to be dark, so letters touching the box do not hide it.
find_box() {
    awk 'NR == FNR { th = FNR; tw = NF; for (i = 1; i <= NF; i++) t[FNR, i] = $i; next }
         { sh = FNR; sw = NF; for (i = 1; i <= NF; i++) s[FNR, i] = $i }
         END {
             for (y = 0; y + th <= sh; y++)
                 for (x = 0; x + tw <= sw; x++) {
                     hit = 1
                     for (r = 1; r <= th && hit; r++)
                         for (c = 1; c <= tw; c++) {
                             v = s[y + r, x + c]; w = t[r, c]
                             if (w >= 128 && v < 128) { hit = 0; break }
                             if (w == 0 && r > 1 && r < th && c > 1 && c < tw && v >= 128) { hit = 0; break }
                         }
                     if (hit) print x, y
                 }
         }' "$1" "$2"
}

# The box as the reader draws it, alone on the screen.
printf '%s%s\n' "$mark" "$missing" >"$E2E_TMP/box.txt"
e2e_start "$E2E_TMP/box.txt"
box_shot=$(e2e_shot box)
e2e_quit
trimmed_rows "$box_shot" >"$E2E_TMP/box.rows"
read -r box_h box_w < <(awk 'END { print NR, NF }' "$E2E_TMP/box.rows")
e2e_check "the box glyph is drawn ($box_w x $box_h pixels)" test "$box_w" -ge 4 -a "$box_h" -ge 6

# The search finds boxes between letters, where the controls stood.
printf '%sText%s with%sboxes among letters\n' "$mark" "$missing" "$missing" >"$E2E_TMP/among.txt"
e2e_start "$E2E_TMP/among.txt"
among=$(find_box "$E2E_TMP/box.rows" <(e2e_rows "$(e2e_shot among)") | wc -l)
e2e_quit
e2e_check_eq "the search finds both boxes among letters" 2 "$among"

# The file of an old text edited on two systems: its first line ends in LF,
# the later ones in CR LF, so the reader takes LF and every CR is a stray.
file="$E2E_TMP/controls.txt"
{
    printf '%s' "$mark"
    printf 'Old files keep tabs and controls\n'
    printf '\tA paragraph indented with a tab follows a long line\r\n'
    printf 'and flows on until it ends here.\r\n'
    printf '\t\tTwo tabs, then\ta column\tor two.\r\n'
    printf 'A NUL\000 a bell\a an escape\033 a delete\177 in a line.\r\n'
    printf '\f\r\n'
    printf 'Page two\r\n'
    # 300 pixels of text: the tab reaches the stop at 320 and ends the line.
    printf 'The tab near the end of this line goes over\tthe wrap width.\r\n'
    printf 'The end.\r\n\032'
} >"$file"
e2e_start "$file"
shot=$(e2e_shot controls)
e2e_check "text on the screen" test "$(e2e_bright_pixels "$shot" 0 239)" -gt 500
boxes=$(find_box "$E2E_TMP/box.rows" <(e2e_rows "$shot"))
e2e_check_eq "no missing-glyph box anywhere on the screen" "" "$boxes"

# The tab after a single newline starts the paragraph on a line of its own,
# indented by one tab stop: 8 spaces of 4 pixels in FONT.TTF at 14 points.
e2e_check "the tab-indented paragraph starts on the second line" \
    test "$(convert "$shot" -crop 30x17+0+17 +repage -colorspace gray -threshold 50% \
                -format '%[fx:round(mean * w * h)]' info:)" -eq 0
e2e_check "and its text begins at the tab stop" \
    test "$(convert "$shot" -crop 40x17+32+17 +repage -colorspace gray -threshold 50% \
                -format '%[fx:round(mean * w * h)]' info:)" -gt 20

e2e_quit
e2e_check_eq "exit status" 0 "$E2E_STATUS"
e2e_check_eq "standard output" "$(e2e_normal_run_lines UTF8 LF)" "$(cat "$E2E_OUT")"
e2e_check "nothing on standard error" test ! -s "$E2E_ERR"

e2e_finish
