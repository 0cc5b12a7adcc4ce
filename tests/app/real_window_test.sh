#!/usr/bin/env bash
# Starts the program on a private Xvfb display and drives it as a person would:
# its window must appear at its place with its caption, and both Alt+F4 and
# File › Exit must end it with exit code 0.
# Usage: real_window_test.sh PROGRAM
set -euo pipefail

program="$1"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/xvfb.sh"
needs Xvfb xdotool xwininfo
start_xvfb

fail() {
    echo "FAIL: $*"
    exit 1
}

# Without a window manager the window has no frame, so its outer frame is
# exactly where the window lies.
start "$program"
geometry="$(xwininfo -id "$window")"
x="$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$geometry")"
y="$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$geometry")"
w="$(sed -n 's/.*Width: *//p' <<<"$geometry")"
h="$(sed -n 's/.*Height: *//p' <<<"$geometry")"
[ "$x,$y ${w}x$h" = "363,163 683x355" ] || fail "window at $x,$y ${w}x$h, not 363,163 683x355"
[ "$(xdotool getwindowname "$window")" = "Quillmere" ] || fail "caption is not Quillmere"
echo "ok: window mapped at 363,163, 683 x 355, captioned Quillmere"
if [ -n "${QUILLMERE_SCREENSHOT:-}" ] && command -v import >/dev/null; then
    import -window root "$QUILLMERE_SCREENSHOT"
fi

xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers alt+F4
finish "Alt+F4"

start "$program"
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers alt+f   # opens the File menu by its mnemonic
menu_open=""
for _ in $(seq 300); do
    if [ "$(xdotool search --onlyvisible --class quillmere | wc -l)" -gt 1 ]; then
        menu_open=yes
        break
    fi
    sleep 0.1
done
[ -n "$menu_open" ] || fail "Alt+F opened no File menu"
xdotool key x                        # E&xit
finish "File > Exit"
