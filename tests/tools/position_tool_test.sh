#!/usr/bin/env bash
# position-tool against bytes written here by hand: each layout the reader
# accepts reads back as its offset and rows, files the reader ignores read as
# "unusable", and what the tool writes reads back as written, in the layout
# and length each command promises. The scripts and e2e tests trust its
# answers about the reader's files, so a wrong one here would pass them all.
# Arguments: position-tool, the build folder, the source folder (as ctest gives them).
source "$(dirname "$0")/../e2e/lib.sh"
e2e_init "$1" "$2" "$3"
cd "$E2E_TMP" || exit 1
tool=$E2E_BIN

# Bytes (printf escapes), then what "read" must print. The layouts: 4 bytes
# the offset (signed), 8 bytes the offset, 12 bytes the offset in 8 then the
# rows in 4 (signed); all little-endian.
reads=(
    '\x2c\x01\x00\x00                                 | 300 0'
    '\xff\xff\xff\x7f                                 | 2147483647 0'
    '\x00\x00\x00\x80\x01\x00\x00\x00                 | 6442450944 0'
    '\x2c\x01\x00\x00\x00\x00\x00\x00\x05\x00\x00\x00 | 300 5'
    '\x04\x00\x00\x40\x01\x00\x00\x00\xfd\xff\xff\xff | 5368709124 -3'
    '\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00 | 0 0'
    '\xff\xff\xff\xff                                 | unusable'
    '\xff\xff\xff\xff\xff\xff\xff\xff                 | unusable'
    '\x2c\x01\x00                                     | unusable'
    '\x2c\x01\x00\x00\x00                             | unusable'
    '\x2c\x01\x00\x00\x00\x00\x00\x00\x05\x00\x00\x00\x00 | unusable'
    '                                                 | unusable'
)
for row in "${reads[@]}"; do
    bytes=${row%%|*} expected=${row#*| }
    bytes=${bytes// /}
    # shellcheck disable=SC2059 # the bytes are the format
    printf "$bytes" >place.bm
    e2e_check_eq "read ${bytes:-an empty file}" "$expected" "$("$tool" read place.bm)"
done
e2e_check_eq "read: no file" absent "$("$tool" read missing.bm)"
mkdir folder.bm
e2e_check_eq "read: a folder" unusable "$("$tool" read folder.bm)"

# Arguments to write, the place read back, the file's length.
writes=(
    'write 300 5               | 300 5             | 12'
    'write 0 0                 | 0 0               | 12'
    'write 5368709124 -3       | 5368709124 -3     | 12'
    'write 7 2147483647        | 7 2147483647      | 12'
    'write 7 -2147483648       | 7 -2147483648     | 12'
    'write-old 300             | 300 0             | 4'
    'write-old 2147483647      | 2147483647 0      | 4'
    'write-old 2147483648      | 2147483648 0      | 8'
)
for row in "${writes[@]}"; do
    IFS='|' read -r command place length <<<"$row"
    read -r -a command <<<"$command"
    place=$(xargs <<<"$place") length=$(xargs <<<"$length")
    rm -f place.bm
    e2e_check "${command[*]}: succeeds" "$tool" "${command[0]}" place.bm "${command[@]:1}"
    e2e_check_eq "${command[*]}: reads back" "$place" "$("$tool" read place.bm)"
    e2e_check_eq "${command[*]}: length" "$length" "$(stat -c %s place.bm)"
done
# The 12-byte layout byte by byte, so that reading and writing cannot agree
# on a wrong order between themselves.
"$tool" write place.bm 5368709124 -3
e2e_check_eq "write: the bytes" 0400004001000000fdffffff "$(od -An -v -tx1 place.bm | tr -d ' \n')"

# Refused arguments: status 2 and the file left as it was.
"$tool" write place.bm 300 5
for arguments in 'write place.bm -1 0' 'write place.bm 300 2147483648' 'write place.bm 3x 0' \
    'write place.bm 300' 'write-old place.bm -5' 'read' 'erase place.bm'; do
    # shellcheck disable=SC2086 # the arguments are words
    "$tool" $arguments 2>/dev/null
    e2e_check_eq "$arguments: refused" 2 $?
    e2e_check_eq "$arguments: the file is untouched" "300 5" "$("$tool" read place.bm)"
done
e2e_check "a write into a missing folder fails" test "$("$tool" write no/place.bm 1 1; echo $?)" = 1
e2e_finish
