#!/usr/bin/env bash
# quillmere-convert as a build script uses it: every format's words equal the
# program's (bmpcat --565), the C files compile with the system's C compiler,
# and a failure writes nothing and says why in one line.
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

# Refusals: a status, one line on standard error, and no output file.
printf 'BM not a bitmap' > bad.bmp
refused() {  # refused STATUS OUTPUT ARGS...
  local want=$1 output=$2
  shift 2
  local status=0
  "$convert" "$@" 2> error.txt > /dev/null || status=$?
  [ "$status" -eq "$want" ] || fail "$*: exit status $status, not $want"
  [ "$(wc -l < error.txt)" -eq 1 ] || fail "$*: not one line on standard error: $(cat error.txt)"
  grep -q '^quillmere-convert: ' error.txt || fail "$*: the message doesn't name the program"
  [ -z "$output" ] || [ ! -e "$output" ] || fail "$*: wrote $output"
}
refused 1 refused.c bad.bmp refused.c
refused 1 refused.bmp missing.bmp refused.bmp
refused 2 "" "$seeds/rgb24.bmp"
refused 2 refused.bin "$seeds/rgb24.bmp" refused.bin
refused 2 refused.c --name 2x "$seeds/rgb24.bmp" refused.c
refused 2 refused.c --format png "$seeds/rgb24.bmp" refused.c

"$convert" --help | grep -q '^Usage: quillmere-convert' || fail "--help"
"$convert" --version | grep -Eq '^quillmere-convert [0-9]+\.[0-9]+' || fail "--version"

[ "$failures" -eq 0 ] || exit 1
echo "quillmere-convert: every format matches bmpcat --565"
