#!/usr/bin/env bash
# Writes the seed inputs of the fuzz targets into DIR:
#   DIR/files   small text files: every encoding the reader knows, with and
#               without byte-order marks, every newline kind, indented and
#               blank lines, hard-wrapped and one paragraph per line, tabs
#               and control leftovers (form feed, stray CR, Ctrl-Z), and the
#               malformed cases (invalid UTF-8, odd-length UTF-16, NUL
#               bytes, a mark alone, empty and one-byte files);
#   DIR/detect  the first 150 bytes of each, after a pair-limit byte of 255.
# The texts are written here; iconv (glibc) makes the encodings.
#
#   tests/fuzz/make_corpus.sh DIR
set -euo pipefail
out=${1:?usage: make_corpus.sh DIR}
files=$out/files
rm -rf "$files" "$out/detect"
mkdir -p "$files" "$out/detect"

russian='Старый паромщик каждое утро проверял канаты и смотрел на реку.
Вода в тот год поднялась раньше обычного, и деревня на другом
берегу ждала его лодку с самого рассвета.

  Вечером он записал в тетрадь: туман, ветер с севера, три рейса.
Ёж под крыльцом.
Конец.'
english='The lighthouse keeper wrote the same line in his log every evening,
and every evening the sea answered with different weather.


  On the third night of the storm the lamp went out.
Short line.
End.'

# One paragraph per line, as books converted from e-book formats come.
lines='Старый паромщик каждое утро проверял канаты, смотрел на реку и подолгу стоял на причале, пока туман не поднимался над водой и не открывал другой берег.
- Ты сегодня рано, - сказала жена.
- Вода поднялась.
Вода в тот год поднялась раньше обычного, и деревня на другом берегу ждала его лодку с самого рассвета, а он все не решался отвязать ее от мостков.'

# put NAME: standard input to DIR/files/NAME
put() { cat > "$files/$1"; }

# Newline kinds, from text with LF newlines.
newlines() {
    local name=$1 text=$2
    printf '%s\n' "$text" | put "$name-lf"
    printf '%s\n' "$text" | sed 's/$/\r/' | put "$name-crlf"
    printf '%s\n' "$text" | tr '\n' '\r' | put "$name-cr"
    printf '%s\n' "$text" | sed 's/$/\r/' | tr '\r\n' '\n\r' | put "$name-lfcr"
    printf '%s' "$text" | tr '\n' ' ' | put "$name-none"
}
newlines english "$english"
newlines russian-utf8 "$russian"
newlines lines-utf8 "$lines"
printf '%s\n' "$lines" | iconv -f UTF-8 -t KOI8-R | put lines-koi8-r
printf '%s\n' "$lines" | iconv -f UTF-8 -t UTF-16 | put lines-utf16

for encoding in KOI8-R CP1251 CP866 MAC-CYRILLIC; do
    name=$(echo "$encoding" | tr 'A-Z' 'a-z')
    printf '%s\n' "$russian" | iconv -f UTF-8 -t "$encoding" | put "russian-$name"
    printf '%s\n' "$russian" | sed 's/$/\r/' | iconv -f UTF-8 -t "$encoding" | put "russian-$name-crlf"
done

# Unicode forms; UTF-16 and UTF-32 name their byte order when iconv gets the
# bare name, which writes a mark.
printf '\xef\xbb\xbf%s\n' "$russian" | put russian-utf8-bom
for encoding in UTF-16LE UTF-16BE UTF-32LE UTF-32BE; do
    name=$(echo "$encoding" | tr 'A-Z' 'a-z')
    printf '%s\n' "$russian" | iconv -f UTF-8 -t "$encoding" | put "russian-$name"
    printf '\xef\xbb\xbf%s\n' "$russian" | iconv -f UTF-8 -t "$encoding" | put "russian-$name-bom"
    printf '%s\n' "$english" | sed 's/$/\r/' | iconv -f UTF-8 -t "$encoding" | put "english-$name-crlf"
done

# Characters above U+FFFF, in UTF-8 and both UTF-16 orders (surrogate pairs).
printf 'smile \xf0\x9f\x98\x80 and \xf0\x90\x8d\x88 end\n' | put astral-utf8
printf 'smile \xf0\x9f\x98\x80 end\n' | iconv -f UTF-8 -t UTF-16 | put astral-utf16

# Malformed UTF-8, each kind on its own and between letters.
printf 'a\x80b\xbfc\n' | put utf8-stray-continuation
printf 'word \xd0' | put utf8-cut-2
printf 'word \xe2\x82' | put utf8-cut-3
printf 'word \xf0\x9f\x98' | put utf8-cut-4
printf 'a\xf8\x88\x80\x80b\xfc\x84\x80\x80\x80c\xfe\xffd\n' | put utf8-high-leads
printf '\xc0\xaf \xe0\x80\xaf overlong\n' | put utf8-overlong
printf '\x80\x80\x80\x80\x80\x80\x80x\n' | put utf8-continuation-run
printf 'x\xe2y\xd0\nz\n' | put utf8-lead-then-ascii

# Odd sizes and marks.
printf '\xff\xfea\x00b\x00c' | put utf16le-odd
printf '\xfe\xff\x00a\x00' | put utf16be-odd
printf '\xff\xfe\x00\x00a\x00\x00' | put utf32le-cut
printf '\xff\xfe' | put bom-utf16le-alone
printf '\xfe\xff' | put bom-utf16be-alone
printf '\xef\xbb\xbf' | put bom-utf8-alone
printf '\xff\xfe\x00\x00' | put bom-utf32le-alone
printf '\x00\x00\xfe\xff' | put bom-utf32be-alone

# Control bytes and edge sizes.
printf 'one\x00two\x00\x00three\n' | put nul-bytes
head -c 64 /dev/zero | put nul-only
: | put empty
printf 'A' | put one-byte
printf '\n' | put one-newline
printf '\n\n\n\n\n\n' | put newlines-only
printf '          ' | put spaces-only
printf '\n  indented first\n' | put newline-then-indent
printf '\n\nafter blank lines\n\n' | put blank-edges
printf 'cr inside\rcrlf file\r\nnext\r\n' | put crlf-lone-cr
printf 'A line long enough to be joined here\n\tTabbed start\n\t\ttwo\ttabs\t\n\tx' | put tab-indents
printf 'lf first\nthen crlf\r\nlines\r\n\f\npage two\a\033[1m\177\n\032' | put control-leftovers
head -c 3000 /dev/zero | tr '\0' 'x' | put long-line
printf '%s\n' "$russian" | iconv -f UTF-8 -t CP1251 | head -c 40 | put russian-cp1251-short

for file in "$files"/*; do
    { printf '\xff'; head -c 150 "$file"; } > "$out/detect/$(basename "$file")"
done
echo "seed corpus: $(ls "$files" | wc -l) files in $files"
