#!/usr/bin/env bash
# The whole reader on a big-endian machine: the s390x build of the reader runs
# under qemu-s390x beside the native build, against the same Xvfb, at screen
# depths 8, 16 and 24. Both must show the same pixels at start, after three
# Right and after five Down presses, print the same lines but for the
# machine's byte order, and save the same reading-position bytes (the file's
# order is fixed, not the machine's).
# Arguments: the native build folder (txtreader and FONT.TTF), the source
# folder, the s390x build folder that scripts/cross left (emulate and reader/).
source "$(dirname "$0")/../e2e/lib.sh"
source "$(dirname "$0")/compare.sh"
native_build=$(realpath "$1")
cross_build=$(realpath "$3")
e2e_init "$native_build/txtreader" "$native_build" "$2"
native_bin=$E2E_BIN
cross_bin=$cross_build/reader/txtreader

# Depth, then iconv's name of the text's encoding: each depth gets another one.
runs=(
    "8   UTF-16BE"
    "16  KOI8-R"
    "24  UTF-8"
)
for row in "${runs[@]}"; do
    read -r depth name <<<"$row"
    # SDL 1.2 uploads the screen through MIT-SHM when the server offers it, and
    # then the X server, on a little-endian host, takes a big-endian client's
    # shared pixels in its own byte order, so colours come out swapped. Over
    # the socket the server converts them as it should, so the extension is
    # turned off: what is compared is then what the reader drew.
    e2e_start_xvfb "$depth" -extension MIT-SHM || exit 1
    for side in native s390x; do
        mkdir -p "$E2E_TMP/$side-$depth"
        e2e_encode "$E2E_SOURCE/samples/book.txt" KOI8-R "$name" "$E2E_TMP/$side-$depth/book.txt"
    done
    E2E_BIN=$native_bin E2E_PREFIX= E2E_BY_CLASS=
    cross_session "native-$depth" "$(e2e_workdir)" "$E2E_TMP/native-$depth/book.txt" \
        "$E2E_TMP/native-$depth/book.txt"
    # SDL under qemu-s390x sets a wrong _NET_WM_PID, so the window is found by its class.
    E2E_BIN=$cross_bin E2E_PREFIX=$cross_build/emulate E2E_BY_CLASS=1
    cross_session "s390x-$depth" "$(e2e_workdir)" "$E2E_TMP/s390x-$depth/book.txt" \
        "$E2E_TMP/s390x-$depth/book.txt"
    cross_compare "depth $depth, $name" "native-$depth" "s390x-$depth" '/^MACHINE ENDIAN: /d'
    e2e_check "depth $depth: the s390x reader reports a big-endian machine" \
        grep -qx 'MACHINE ENDIAN: BIG ENDIAN' "$E2E_TMP/s390x-$depth.kept/stdout"
    e2e_stop_xvfb
done

e2e_finish
