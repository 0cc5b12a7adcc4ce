#!/usr/bin/env bash
# The 64-bit Windows zip used as a user would: unpacked into an empty folder,
# it must hold one folder with the two programs, the licence, the README and
# the runtime's notices, and nothing else. From there, under Wine, the window's
# end-to-end steps run on its quillmere.exe, and its quillmere-convert.exe
# says its version and cuts a picture to exactly bmpcat's words. Each program's
# version resource, read back as Windows reads it, names the product, this
# version, what the program is and the copyright.
# Usage: zip_wine_test.sh PACKAGES_DIR VERSION WINE_RUN WINE_PREFIX BMPCAT.EXE SCREEN_CHECK.EXE BOX_PROBE.EXE VERSION_PROBE.EXE
set -euo pipefail

packages="$1"
version="$2"
wine_run="$3"
prefix="$4"
bmpcat_tool="$5"
check_tool="$6"
probe_tool="$7"
version_probe="$8"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
name="quillmere-$version-windows-x64"
zip="$packages/$name.zip"

fail() {
    echo "FAIL: $*"
    exit 1
}
if [ ! -f "$zip" ]; then
    echo "SKIP: no $name.zip in $packages: scripts/package makes it"
    exit 77
fi
# Each Windows tool runs under Wine in the build's own prefix; Wine takes our
# paths as they are. Text comes back with Windows' line ends, made Unix's.
windows() { sh "$wine_run" "$prefix" "$@"; }
windows_text() { windows "$@" | tr -d '\r'; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
unpacked="$work/unpacked"
mkdir "$unpacked"
(cd "$unpacked" && cmake -E tar xf "$zip") || fail "$name.zip doesn't unpack"
listing="$(cd "$unpacked" && find . -mindepth 1 | sort)"
expected="$(printf './%s\n' "$name" "$name/LICENSE.txt" "$name/README.txt" "$name/THIRD-PARTY.txt" \
    "$name/quillmere-convert.exe" "$name/quillmere.exe" | sort)"
[ "$listing" = "$expected" ] || { diff <(echo "$expected") <(echo "$listing") || true; fail "$name.zip holds other files"; }
folder="$unpacked/$name"
grep -q "GNU GENERAL PUBLIC LICENSE" "$folder/LICENSE.txt" || fail "LICENSE.txt is not the licence"
grep -q "^Quillmere $version for Windows" "$folder/README.txt" || fail "README.txt doesn't name version $version"
echo "ok: $name.zip unpacks to one folder of the two programs, the licence, the README and the notices"

for program in quillmere quillmere-convert; do
    windows_text "$version_probe" "$folder/$program.exe" >"$work/$program.txt" ||
        fail "$program.exe has no version resource"
    field() { awk -F'\t' -v name="$1" '$1 == name { print $2 }' "$work/$program.txt"; }
    for pair in "FILEVERSION=$version.0" "PRODUCTVERSION=$version.0" "FileVersion=$version" \
        "ProductVersion=$version" "ProductName=Quillmere" "OriginalFilename=$program.exe"; do
        [ "$(field "${pair%%=*}")" = "${pair#*=}" ] ||
            { cat "$work/$program.txt"; fail "$program.exe's ${pair%%=*} is not ${pair#*=}"; }
    done
    [ -n "$(field FileDescription)" ] || fail "$program.exe has no description"
    field LegalCopyright | grep -q '^Copyright (C) [0-9]' || fail "$program.exe has no copyright"
done
echo "ok: both programs' version resources say Quillmere $version, with a description and the copyright"

[ "$(windows_text "$folder/quillmere-convert.exe" --version)" = "quillmere-convert $version" ] ||
    fail "quillmere-convert.exe --version doesn't say $version"
windows "$check_tool" make noise 97 61 "$work/noise.bmp" >/dev/null
windows "$folder/quillmere-convert.exe" "$work/noise.bmp" "$work/noise-565.bmp" || fail "quillmere-convert.exe failed on a picture"
windows "$bmpcat_tool" --565 "$work/noise.bmp" >"$work/want.ppm"
windows "$bmpcat_tool" "$work/noise-565.bmp" >"$work/got.ppm"
cmp -s "$work/want.ppm" "$work/got.ppm" || fail "quillmere-convert.exe's words differ from bmpcat --565"
echo "ok: quillmere-convert.exe says $version and cuts a picture to bmpcat's words"

bash "$here/../app/end_to_end_wine_test.sh" "$folder/quillmere.exe" "$bmpcat_tool" "$check_tool" "$probe_tool"
