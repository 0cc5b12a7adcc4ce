#!/usr/bin/env bash
# quillmere-convert as a build script uses it: every format's words equal the
# program's (bmpcat --565), the C files compile with the system's C compiler and
# hold the words in the byte order asked for, a file that would not change is
# not written again, a cut file is refused unless accepted, and a failure
# writes nothing and says why in one line.
# Usage: convert_test.sh QUILLMERE_CONVERT BMPCAT SEEDS_DIR
set -euo pipefail

convert=$1
bmpcat=$2
seeds=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Reads the words of the array it is built with and writes them as a PPM
# widened as bmpcat widens them, or as raw words in either byte order.
cat > words.c <<'C'
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#ifdef HEADER
#include "picture.h"
#define WORDS picture
#define W PICTURE_WIDTH
#define H PICTURE_HEIGHT
#else
extern const uint16_t picture[];
#define WORDS picture
#endif
int main(int argc, char** argv)
{
    const char* how = argc > 1 ? argv[1] : "ppm";
    if (strcmp(how, "ppm") == 0)
        printf("P6\n%d %d\n255\n", W, H);
    for (long i = 0; i < (long)W * H; ++i) {
        const unsigned w = WORDS[i];
        const unsigned r = w >> 11, g = w >> 5 & 0x3F, b = w & 0x1F;
        unsigned char out[3] = {(unsigned char)(r << 3 | r >> 2), (unsigned char)(g << 2 | g >> 4),
                                (unsigned char)(b << 3 | b >> 2)};
        if (strcmp(how, "le") == 0)
            out[0] = (unsigned char)w, out[1] = (unsigned char)(w >> 8);
        if (strcmp(how, "be") == 0)
            out[0] = (unsigned char)(w >> 8), out[1] = (unsigned char)w;
        fwrite(out, 1, strcmp(how, "ppm") == 0 ? 3 : 2, stdout);
    }
    return 0;
}
C

for name in rgb24 pal8-h40 rle4-topdown fields16-h56; do
  input="$seeds/$name.bmp"
  "$bmpcat" --565 "$input" > expected.ppm
  size=$(sed -n 2p expected.ppm)
  width=${size% *}
  height=${size#* }

  "$convert" "$input" out.bmp
  "$bmpcat" out.bmp | cmp -s - expected.ppm || fail "$name: the bitmap's pixels differ from bmpcat --565"

  "$convert" --name picture "$input" picture.c
  cc -std=c99 -Wall -Werror -pedantic -DW="$width" -DH="$height" words.c picture.c -o from_c
  ./from_c | cmp -s - expected.ppm || fail "$name: the C source's words differ from bmpcat --565"

  "$convert" "$input" picture.h
  cc -std=c99 -Wall -Werror -pedantic -DHEADER words.c -o from_h
  ./from_h | cmp -s - expected.ppm || fail "$name: the header's words differ from bmpcat --565"

  for order in le be; do
    "$convert" --format "raw-$order" "$input" "raw-$order.bin"
    ./from_h "$order" | cmp -s - "raw-$order.bin" || fail "$name: raw-$order words differ"
    "$convert" --format "raw-$order" "$input" - | cmp -s - "raw-$order.bin" || fail "$name: raw-$order to standard output differs"
  done
done

# The channel and byte orders, through the C compiler: a BGR array holds the
# words of raw-le --bgr, and a byte-swapped one lies in a little-endian memory
# as the words high byte first, raw-be's bytes.
input="$seeds/rgb24.bmp"
for cut in exact round ordered diffuse; do
  for bgr in "" --bgr; do
    order=RGB
    [ -z "$bgr" ] || order=BGR
    "$convert" --cut "$cut" $bgr --format raw-le "$input" want-le.bin
    "$convert" --cut "$cut" $bgr --format raw-be "$input" want-be.bin
    "$convert" --cut "$cut" $bgr --name picture "$input" picture.c
    "$convert" --cut "$cut" $bgr --swap-bytes "$input" picture.h
    cc -std=c99 -Wall -Werror -pedantic -DW=6 -DH=5 words.c picture.c -o from_c
    cc -std=c99 -Wall -Werror -pedantic -DHEADER words.c -o from_h
    ./from_c le | cmp -s - want-le.bin || fail "--cut $cut $bgr: the C source's words differ from raw-le"
    ./from_h le | cmp -s - want-be.bin || fail "--cut $cut $bgr --swap-bytes: the header's bytes differ from raw-be"
    head -n 1 picture.h | grep -q "^/\* rgb24.bmp, 6 x 5, 16-bit 5-6-5 $order, .*, bytes swapped \*/$" ||
      fail "--cut $cut $bgr: the header's comment line: $(head -n 1 picture.h)"
  done
done
# The cuts differ on this picture, so --cut reaches them.
for cut in round ordered diffuse; do
  "$convert" --cut "$cut" --format raw-le "$input" cut.bin
  "$convert" --format raw-le "$input" exact.bin
  ! cmp -s cut.bin exact.bin || fail "--cut $cut gives the exact cut's words"
done

# Options with their values attached, and -h.
"$convert" --format=h --name=logo --cut=ordered "$input" attached.out
"$convert" --format h --name logo --cut ordered "$input" apart.out
cmp -s attached.out apart.out || fail "--format=h --name=logo --cut=ordered differs from the options apart"
"$convert" -h | grep -q '^Usage: quillmere-convert' || fail "-h"

# A file whose bytes would not change keeps its time, so nothing after it is remade.
"$convert" "$input" kept.h
touch -d '2001-01-01 00:00:00' kept.h
"$convert" "$input" kept.h
[ "$(stat -c %Y kept.h)" = "$(date -d '2001-01-01 00:00:00' +%s)" ] || fail "an unchanged header was written again"
"$convert" --bgr "$input" kept.h
[ "$(stat -c %Y kept.h)" != "$(date -d '2001-01-01 00:00:00' +%s)" ] || fail "a changed header was not written"
"$convert" "$input" kept.h
cmp -s kept.h picture.h && fail "kept.h should hold the plain words again"
"$convert" --name kept "$input" plain.h
cmp -s kept.h plain.h || fail "a changed header does not hold the new words"

# Refusals: a status, one line on standard error that starts the same way
# (lower-case, naming the file where there is one), and no output file.
printf 'BM not a bitmap' > bad.bmp
refused() {  # refused STATUS OUTPUT PATTERN ARGS...
  local want=$1 output=$2 pattern=$3
  shift 3
  local status=0
  "$convert" "$@" 2> error.txt > /dev/null || status=$?
  [ "$status" -eq "$want" ] || fail "$*: exit status $status, not $want"
  [ "$(wc -l < error.txt)" -eq 1 ] || fail "$*: not one line on standard error: $(cat error.txt)"
  grep -q '^quillmere-convert: [^A-Z]' error.txt || fail "$*: the message doesn't start as the others do: $(cat error.txt)"
  grep -qiE -- "$pattern" error.txt || fail "$*: the message doesn't say /$pattern/: $(cat error.txt)"
  [ -z "$output" ] || [ ! -e "$output" ] || fail "$*: wrote $output"
}
refused 1 refused.c '^quillmere-convert: bad\.bmp: [a-z]' bad.bmp refused.c
refused 1 refused.bmp '^quillmere-convert: missing\.bmp: [a-z].*(no such|not found)' missing.bmp refused.bmp
refused 1 "" '^quillmere-convert: no-folder/refused\.c: [a-z]' "$input" no-folder/refused.c
refused 2 "" 'missing OUTPUT' "$input"
refused 2 refused.bin '^quillmere-convert: refused\.bin: .*--format raw-le or raw-be' "$input" refused.bin
refused 2 refused.c 'not a C identifier' --name 2x "$input" refused.c
refused 2 refused.c '"int" is a C keyword' --name int "$input" refused.c
refused 2 refused.c '"int" is a C keyword' --name=int "$input" refused.c
refused 2 refused.c 'unknown format "png"' --format png "$input" refused.c
refused 2 refused.c 'unknown cut "dither"' --cut dither "$input" refused.c
refused 2 refused.c '--cut needs a value' "$input" refused.c --cut
refused 2 refused.c '--bgr takes no value' --bgr=yes "$input" refused.c
for format in bmp raw-le raw-be; do
  refused 2 refused.out "^quillmere-convert: refused\.out: --swap-bytes is for C" --swap-bytes --format "$format" "$input" refused.out
done

# A file whose pixel data ends early: refused with how many rows it holds,
# converted as the program shows it with --accept-cut. rgb24 is 6 x 5, its
# rows 20 bytes each; 45 bytes of pixels hold two rows and a part of the third.
offset=$(od -An -tu4 -j10 -N4 "$input" | tr -d ' ')
head -c $((offset + 45)) "$input" > cut.bmp
refused 1 cut.c '^quillmere-convert: cut\.bmp: .*2 of 5 rows are present.*--accept-cut' cut.bmp cut.c
"$convert" --accept-cut cut.bmp cut.bmp.out.bmp || fail "--accept-cut refused the cut file"
"$bmpcat" --565 cut.bmp > cut-expected.ppm
"$bmpcat" cut.bmp.out.bmp | cmp -s - cut-expected.ppm || fail "--accept-cut: the pixels differ from bmpcat --565"
# The padding after the last row's pixels is not a missing row.
head -c $((offset + 98)) "$input" > unpadded.bmp
"$convert" unpadded.bmp unpadded.c || fail "a file lacking only its last row's padding was refused"

"$convert" --help | grep -q '^Usage: quillmere-convert' || fail "--help"
"$convert" --help | grep -q -- '--accept-cut' || fail "--help doesn't tell of --accept-cut"
"$convert" --version | grep -Eq '^quillmere-convert [0-9]+\.[0-9]+' || fail "--version"

[ "$failures" -eq 0 ] || exit 1
echo "quillmere-convert: every format matches bmpcat --565"
