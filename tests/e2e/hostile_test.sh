#!/usr/bin/env bash
# Hostile and odd files against the real reader: degenerate sizes, control and
# NUL bytes, every kind of broken UTF-8, cut UTF-16 and UTF-32, lone marks, a
# FIFO and a device, and a file that shrinks while it is open. Each must start
# within a bound, survive paging both ways, show nothing where the file holds
# nothing visible, and end on Escape with status 0; a FIFO or a device is
# refused at start with one line and status 1.
# Arguments: the txtreader binary, the build folder, the source folder.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
e2e_start_xvfb || exit 1

# libX11 keeps a few strdup'ed strings to the end of the process; under
# LeakSanitizer they would turn every clean exit into status 1. Leaks of the
# reader's own still count.
printf 'leak:libX11.so\n' >"$E2E_TMP/lsan.supp"
export LSAN_OPTIONS="suppressions=$E2E_TMP/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# Makers: each writes its file to the path it is given.
make_empty()          { : >"$1"; }
make_one_byte()       { printf 'A' >"$1"; }
make_newlines()       { head -c 100000 /dev/zero | tr '\0' '\n' >"$1"; }
make_spaces()         { head -c 20000 /dev/zero | tr '\0' ' ' >"$1"; }
make_long_line()      { head -c 10000000 /dev/zero | tr '\0' 'w' >"$1"; }
make_nul_inside()     { printf 'before\000\000after\000end\n' >"$1"; }
make_nul_only()       { head -c 4096 /dev/zero >"$1"; }
# The UTF-8 cases start with a byte-order mark, so that the UTF-8 decoder and
# not one of the 8-bit code pages meets the broken bytes.
make_utf8_stray()     { printf '\357\273\277stray \200\277 and \277\200\200 bytes\n' >"$1"; }
make_utf8_cut_2()     { printf '\357\273\277cut after the lead \320' >"$1"; }
make_utf8_cut_3()     { printf '\357\273\277cut after two \342\202' >"$1"; }
make_utf8_cut_4()     { printf '\357\273\277cut after three \360\237\230' >"$1"; }
make_utf8_high()      { printf '\357\273\277\370\210\200\200 \374\204\200\200\200 \376 \377\377\n' >"$1"; }
make_utf8_no_mark()   { printf '\200\200\200\200\200\200\200\200x\n\370\377\376\n' >"$1"; }
make_utf16_odd()      { printf '\377\376o\000d\000d\000' >"$1"; }
make_utf32_cut()      { printf '\377\376\000\000A\000\000\000B\000' >"$1"; }
make_mark_utf8()      { printf '\357\273\277' >"$1"; }
make_mark_utf16()     { printf '\377\376' >"$1"; }
make_mark_utf32()     { printf '\000\000\376\377' >"$1"; }

# name              maker              what the first screen shows
cases=(
    "empty              make_empty         blank"
    "one-byte           make_one_byte      text"
    "newlines-only      make_newlines      blank"
    "spaces-only        make_spaces        blank"
    "10MB-line          make_long_line     text"
    "nul-inside         make_nul_inside    text"
    "nul-only           make_nul_only      any"
    "utf8-stray         make_utf8_stray    text"
    "utf8-cut-2         make_utf8_cut_2    text"
    "utf8-cut-3         make_utf8_cut_3    text"
    "utf8-cut-4         make_utf8_cut_4    text"
    "utf8-F8-FF-leads   make_utf8_high     any"
    "utf8-without-mark  make_utf8_no_mark  text"
    "utf16-odd-length   make_utf16_odd     text"
    "utf32-cut          make_utf32_cut     text"
    "mark-utf8-alone    make_mark_utf8     blank"
    "mark-utf16-alone   make_mark_utf16    blank"
    "mark-utf32-alone   make_mark_utf32    blank"
)

# The whole screen's count of bright pixels.
bright_now() { e2e_bright_pixels "$(e2e_shot "$1")" 0 239; }

# Pages down past the end, back to the start and steps both ways; the reader
# must still be running afterwards.
page_around() {
    e2e_keys Right Right Right Right Down Down Left Left Left Left Left Up Up
    kill -0 "$E2E_PID" 2>/dev/null
}

for row in "${cases[@]}"; do
    read -r name maker shows <<<"$row"
    file="$E2E_TMP/$name.txt"
    "$maker" "$file"
    if ! e2e_start "$file"; then
        e2e_check "$name: starts and shows a window" false
        e2e_wait_exit 1
        continue
    fi
    bright=$(bright_now "$name")
    case $shows in
        blank) e2e_check_eq "$name: nothing on the screen" 0 "$bright" ;;
        text)  e2e_check "$name: text on the screen" test "$bright" -gt 0 ;;
    esac
    e2e_check "$name: survives paging both ways" page_around
    e2e_quit
    e2e_check_eq "$name: Escape ends it with status 0" 0 "$E2E_STATUS"
    e2e_check_eq "$name: shuts down in order" "QUITING SDL." "$(tail -n 1 "$E2E_OUT")"
    e2e_check_eq "$name: nothing on standard error" "" "$(cat "$E2E_WORKDIR/stderr")"
    rm -f "$file" "$file.bm"
done

# Not regular files: refused before anything is read, so nothing can hang.
mkfifo "$E2E_TMP/fifo"
for path in "$E2E_TMP/fifo" /dev/zero; do
    e2e_run_in "$(e2e_workdir)" "$path"
    e2e_check_eq "$path: refused with status 1" 1 "$E2E_STATUS"
    e2e_check_eq "$path: one line says why" "CANNOT OPEN \"$path\": NOT A REGULAR FILE." \
        "$(tail -n +7 "$E2E_OUT")"
done

# A file cut short while the reader has it open: its blocks point past the
# new end. Paging on and back must neither crash nor hang, and the next start
# must not trust a saved position beyond the end.
shrinking="$E2E_TMP/shrinking.txt"
for i in $(seq 1 4000); do
    printf 'Line %d of a text that is about to lose most of its length.\n' "$i"
done >"$shrinking"
if e2e_start "$shrinking"; then
    e2e_keys Right Right Right Right Right Right
    truncate -s 300 "$shrinking"
    e2e_check "shrunk while open: survives paging on" page_around
    e2e_keys Right Right Right Right Right Right Right Right Right Right
    e2e_check "shrunk while open: survives paging past the new end" \
        kill -0 "$E2E_PID"
    e2e_quit
    e2e_check_eq "shrunk while open: Escape ends it with status 0" 0 "$E2E_STATUS"
    e2e_check_eq "shrunk while open: nothing on standard error" "" "$(cat "$E2E_WORKDIR/stderr")"
    truncate -s 100 "$shrinking"
    if e2e_start "$shrinking"; then
        e2e_check "shrunk file: the next start shows text" test "$(bright_now restart)" -gt 0
        e2e_quit
        e2e_check_eq "shrunk file: the next start ends with status 0" 0 "$E2E_STATUS"
    else
        e2e_check "shrunk file: the next start shows a window" false
    fi
else
    e2e_check "shrinking file: starts and shows a window" false
fi

e2e_finish
