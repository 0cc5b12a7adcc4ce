#!/usr/bin/env bash
# The open dialog of the real program on a private Xvfb display, used as a
# person would: started in a folder holding an enhanced metafile, File › Open by
# the menu's mnemonics and the metafile's name typed; the dialog's pane must
# show the metafile's colour bars on the screen. Escape closes the dialog,
# Alt+F4 the program. (The name is typed rather than picked from the list,
# which fills in its own time: keys sent before it has would pick nothing.)
# Usage: dialog_screen_test.sh PROGRAM METAFILE_MAKE
# With QUILLMERE_SCREENSHOT=FILE.png it also saves the dialog as shown then.
set -euo pipefail

program="$1"
make_metafile="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../../lib/xvfb.sh"
needs Xvfb xdotool xwininfo import convert

fail() {
    echo "FAIL: $*"
    [ -s "$work/app.log" ] && { echo "--- program output:"; cat "$work/app.log"; }
    exit 1
}

start_xvfb
export HOME="$work/home"
mkdir -p "$HOME"
pictures="$work/pictures"
mkdir "$pictures"
"$make_metafile" "$pictures/colour bars.emf" "$pictures/logo.wmf" "$pictures/splash.wmf"

visible_windows() { xdotool search --onlyvisible --class quillmere 2>/dev/null | wc -l; }
more_than_one_window() { [ "$(visible_windows)" -gt 1 ]; }

cd "$pictures"
start "$program"
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers alt+f
wait_for "the File menu" more_than_one_window
xdotool key o
dialog="$(timeout 30 xdotool search --sync --onlyvisible --name '^Open$' | head -n1)" ||
    fail "File > Open... brought up no dialog"
xdotool windowfocus --sync "$dialog"
xdotool type --delay 10 "colour bars.emf"

# shows COLOUR...: the dialog on the screen holds each colour, exactly.
shows() {
    import -window "$dialog" -depth 8 "png:$work/dialog.png" 2>/dev/null || return 1
    local colour
    for colour in "$@"; do
        [ "$(convert "$work/dialog.png" -fill black +opaque "$colour" -fill white -opaque "$colour" \
            -format '%[fx:maxima.r]' info:)" = 1 ] || return 1
    done
}
wait_for "the pane to show the metafile's bars" \
    shows '#FFFF00' '#00FFFF' '#00FF00' '#FF00FF' '#FF0000' '#0000FF' '#202020' '#606060' '#A0A0A0'
echo "ok: the pane shows the selected metafile's colour bars"
[ -n "${QUILLMERE_SCREENSHOT:-}" ] && cp "$work/dialog.png" "$QUILLMERE_SCREENSHOT"

# The typed name's completions, if listed, close at the first Escape.
completions_shown() { [ "$(visible_windows)" -gt 2 ]; }
if completions_shown; then
    xdotool key Escape
    wait_for "Escape to close the list of completions" eval '! completions_shown'
fi
xdotool key Escape
no_dialog() { ! xdotool search --onlyvisible --name '^Open$' >/dev/null 2>&1; }
wait_for "Escape to close the dialog" no_dialog
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers alt+F4
finish "Alt+F4"
