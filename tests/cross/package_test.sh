#!/usr/bin/env bash
# The handheld package does what the native build does: the OPK is unpacked,
# its launcher started as the menu would start it, and its own loader, binary
# and libraries run under qemu-mipsel against the same Xvfb (320x240x16) as
# the native reader. For a KOI8-R, a UTF-8 and a UTF-16LE text both must show
# the same pixels at start, after three Right and after five Down presses,
# print the same lines (both machines are little-endian) and save the same
# reading-position bytes. Also: no mipsel library from the host is loaded, the
# package's folder stays untouched, and the launcher resolves a relative path
# and prints the usage line without one.
# Arguments: the native build folder (txtreader and FONT.TTF), the source folder, the OPK.
source "$(dirname "$0")/../e2e/lib.sh"
source "$(dirname "$0")/compare.sh"
native_build=$(realpath "$1")
opk=$(realpath "$3")
e2e_init "$native_build/txtreader" "$native_build" "$2"
e2e_start_xvfb 16 || exit 1
native_bin=$E2E_BIN

# The image as the device mounts it, with one change: the loader is started
# through qemu-mipsel, the way the kernel would start it on the device. qemu's
# prefix is an empty folder, so no path the guest opens is sent to a mipsel
# sysroot of the host.
package=$E2E_TMP/opk
unsquashfs -q -d "$package" "$opk" >/dev/null || { echo "cannot unpack $opk"; exit 1; }
e2e_check "the desktop entry has Unix line ends" \
    test "$(tr -cd '\r' <"$package/default.gcw0.desktop" | wc -c)" -eq 0
e2e_check "the desktop entry starts the launcher with the chosen file" \
    grep -qx 'Exec=txtreader.sh %f' "$package/default.gcw0.desktop"
e2e_check "the desktop entry's icon is in the image" \
    test -s "$package/$(sed -n 's/^Icon=//p' "$package/default.gcw0.desktop").png"
# The menu's picker lists the extensions its MIME database gives text/plain;
# a type not ended by ";" it ignores.
e2e_check "the desktop entry filters the picker to plain text" \
    grep -qx 'MimeType=text/plain;' "$package/default.gcw0.desktop"
manual=$(sed -n 's/^X-OD-Manual=//p' "$package/default.gcw0.desktop")
e2e_check "the desktop entry's manual is a .man.txt in the image" \
    test -s "$package/$manual" -a "${manual%.man.txt}" != "$manual"

# Prints the files of the image that carry a RUNPATH or an RPATH.
files_with_search_paths() {
    local file
    find "$package" -type f | sort | while read -r file; do
        [ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' ')" = 7f454c46 ] || continue
        mipsel-linux-gnu-readelf -d "$file" | grep -q '(R\(UN\)\{0,1\}PATH)' && echo "${file#"$package/"}"
    done
}
e2e_check_eq "no file in the image carries a RUNPATH or RPATH" "" "$(files_with_search_paths)"

# Prints each shipped library, and the font, that licences/sources.txt does
# not name or whose package's copyright file is not in licences/.
files_without_licence() {
    local file owner
    for file in "$package"/lib/* "$package/FONT.TTF"; do
        file=${file#"$package/"}
        owner=$(awk -v file="$file" '$1 == file { print $2 }' "$package/licences/sources.txt")
        [ -n "$owner" ] && [ -s "$package/licences/$owner.copyright" ] || echo "$file"
    done
}
e2e_check_eq "every library and the font has its Debian copyright file" "" "$(files_without_licence)"
mkdir -p "$E2E_TMP/empty-root"
mv "$package/lib/ld.so.1" "$package/lib/ld.so.1.mipsel"
cat >"$package/lib/ld.so.1" <<EOF
#!/bin/sh
exec qemu-mipsel -L "$E2E_TMP/empty-root" "\$(dirname "\$0")/ld.so.1.mipsel" "\$@"
EOF
chmod 755 "$package/lib/ld.so.1"
# Read-only like the mounted image; the reader runs without the right to
# write where it may not (root would otherwise write anyway).
chmod -R a-w "$package"
contents_before=$(cd "$package" && find . -printf '%p %s %T@\n' | sort)
launcher=$package/txtreader.sh
export E2E_PREFIX E2E_BY_CLASS=1
E2E_PREFIX=$(e2e_unprivileged)

# Prints the mipsel files the reader has mapped (qemu maps the guest's files
# into its own process) that do not lie in the package.
foreign_mipsel_files() {
    local file
    awk '$6 ~ /^\// { print $6 }' "/proc/$E2E_PID/maps" | sort -u | while read -r file; do
        # e_machine 8 is MIPS; qemu's own x86-64 libraries are not in question.
        [ "$(od -An -j18 -N2 -tu2 "$file" 2>/dev/null | tr -d ' ')" = 8 ] || continue
        case $file in "$package"/*) ;; *) echo "$file" ;; esac
    done
}

# iconv's name for an encoding, and whether the package is given a relative path.
encodings=(
    "KOI8-R  relative"
    "UTF-8   absolute"
    "UTF-16  absolute"  # iconv puts a byte-order mark first, then little-endian units
)
for row in "${encodings[@]}"; do
    read -r name how <<<"$row"
    for side in native package; do
        mkdir -p "$E2E_TMP/$side-$name"
        e2e_encode "$E2E_SOURCE/samples/book.txt" KOI8-R "$name" "$E2E_TMP/$side-$name/book.txt"
    done
    E2E_BIN=$native_bin
    cross_session "native-$name" "$(e2e_workdir)" "$E2E_TMP/native-$name/book.txt" \
        "$E2E_TMP/native-$name/book.txt"

    E2E_BIN=$launcher
    text=$E2E_TMP/package-$name/book.txt
    arg=$text
    [ "$how" = absolute ] || arg=book.txt
    if [ "$name" = KOI8-R ]; then
        # Looked at while the reader runs: started again for this alone.
        e2e_start_in "$(dirname "$text")" "$arg"
        if e2e_wait_window; then
            e2e_check "qemu runs the package's own loader" \
                grep -q "$package/lib/ld.so.1.mipsel" "/proc/$E2E_PID/maps"
            e2e_check_eq "no mipsel file from outside the package is loaded" "" "$(foreign_mipsel_files)"
        else
            e2e_check "the package shows a window" false
        fi
        e2e_quit
        rm -f "$text.bm"
    fi
    cross_session "package-$name" "$(dirname "$text")" "$arg" "$text"
    cross_compare "$name ($how path)" "native-$name" "package-$name"
done

e2e_check_eq "the package's folder is unchanged" "$contents_before" \
    "$(cd "$package" && find . -printf '%p %s %T@\n' | sort)"

e2e_run_in "$(e2e_workdir --no-font)"
e2e_check_eq "the launcher without a file: usage line" "USAGE: TXTREADER FILE" "$(cat "$E2E_OUT")"
e2e_check_eq "the launcher without a file: exit status" 1 "$E2E_STATUS"

chmod -R u+w "$package"  # so that the scratch folder can be removed
e2e_finish
