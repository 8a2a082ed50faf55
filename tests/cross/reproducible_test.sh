#!/usr/bin/env bash
# The package names no folder of the machine it was made on: made again by
# scripts/package in another folder, with a name of another length, it is the
# same bytes. The sysroot's Debian files are copied there rather than
# downloaded again (the same .deb files would give the same files), and its
# list of library folders is made to name the copy.
# Arguments: the source folder, the build folder the package was made in, and
# a scratch folder for the second build (emptied first).
source "$(dirname "$0")/../e2e/lib.sh"
root=$(realpath "$1")
first=$(realpath "$2")
second=$(realpath -m "$3")
E2E_PASSED=0 E2E_FAILED=0

rm -rf "$second"
mkdir -p "$second"
cp -a "$first/sysroot" "$second/sysroot"
sed -i "s|^$first/sysroot|$second/sysroot|" "$second/sysroot/library-dirs.txt"
if "$root/scripts/package" "$second" >"$second/package.log" 2>&1; then
    e2e_check "the package made in $second is the same bytes as in $first" \
        cmp "$first/package/txtreader.opk" "$second/package/txtreader.opk"
    # What differs, when it does: a hint for whoever mends it.
    diff -r "$first/package/txtreader" "$second/package/txtreader" | head -n 5
else
    e2e_check "scripts/package in $second" false
    tail -n 5 "$second/package.log"
fi
e2e_finish
