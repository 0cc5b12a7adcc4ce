#!/usr/bin/env bash
# Renders quillmere.svg to the PNG sizes the desktop's icon theme takes, and
# the program's own icons (the PNG built into the Linux program and the .ico
# built into the Windows one) from the same drawing. Needs rsvg-convert
# (librsvg2-bin) and ImageMagick; run it after changing the drawing and commit
# what it writes.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
app_icons="$here/../../app/icons"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for size in 16 32 48 128 256; do
    rsvg-convert -w "$size" -h "$size" "$here/quillmere.svg" -o "$work/$size.png"
    # No time stamps or other chunks: the same drawing gives the same bytes.
    convert "$work/$size.png" -strip -define png:exclude-chunks=date,time "PNG32:$here/quillmere-$size.png"
done
cp "$here/quillmere-48.png" "$app_icons/quillmere.png"
convert "$here/quillmere-16.png" "$here/quillmere-32.png" "$here/quillmere-48.png" "$here/quillmere-256.png" \
    "$app_icons/quillmere.ico"
