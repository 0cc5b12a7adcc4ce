#!/usr/bin/env bash
# Uses the program as a person would, on a private Xvfb display: File › Open
# from the keyboard with the path typed, Space to convert, then reads the screen
# back. The left area must show the picture stretched pixel for pixel and the
# right one its 5-6-5 version; a file that is no bitmap brings up the message,
# Enter dismisses it and the pictures stay. Ctrl+S saves the right picture under
# a typed path and under the proposed name; our reader must read back exactly
# the words shown, ImageMagick the same size and colours, and nothing else may
# be left in the folder. Saving over the file brings up Qt's question: No keeps
# the file as it was, Yes replaces it. The whole session runs under a fresh home
# folder, which must be left exactly as it was.
# Usage: end_to_end_test.sh PROGRAM BMPCAT SCREEN_CHECK [--window-manager]
# With --window-manager the display has one (Openbox), as a desktop has;
# without, windows take focus and keys only as the program gives them.
# Ctrl+D opens the compare window: made larger, taken to 1:1 by 1 and zoomed by
# + and Ctrl+wheel to 4x, each side must show its picture pixel for pixel in 4 x 4 blocks. Keys
# typed ahead, while a dialog closes or a command runs, must all take effect
# in order (type_ahead_steps.sh). Display's cuts, chosen by Alt+D and a letter,
# re-cut the right area at once or wait for the button, and Save writes the cut
# shown, with BGR masks when BGR panel is checked (display_steps.sh).
# With QUILLMERE_SCREENSHOT=FILE.png it also saves the window with a photograph-
# like picture opened and converted, and with QUILLMERE_COMPARE_SCREENSHOT=FILE.png
# the compare window at 8x on a gradient, the pointer over it.
set -euo pipefail

program="$1"
bmpcat="$2"
check_tool="$3"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/xvfb.sh"
source "$(dirname "${BASH_SOURCE[0]}")/compare_steps.sh"
source "$(dirname "${BASH_SOURCE[0]}")/type_ahead_steps.sh"
source "$(dirname "${BASH_SOURCE[0]}")/display_steps.sh"
needs Xvfb xdotool xwininfo import identify convert

check() { "$check_tool" "$@"; }
bmpcat() { "$bmpcat" "$@"; }

fail() {
    echo "FAIL: $*"
    [ -s "$work/app.log" ] && { echo "--- program output:"; cat "$work/app.log"; }
    exit 1
}

start_xvfb
[ "${4:-}" = --window-manager ] && start_window_manager
unset XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME

# A fresh home with a configuration folder holding one file of another program.
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config"
mkdir -p "$XDG_CONFIG_HOME"
echo "colour=blue" >"$XDG_CONFIG_HOME/other.conf"
listing() {
    (cd "$HOME" && find . -printf '%y %m %s %p\n' | sort && find . -type f -print0 | sort -z | xargs -0 -r md5sum)
}
listing >"$work/home.before"

# The pictures: the area's own size, a smaller odd one and a larger one, each
# as bmpcat reads it and as it cuts it to 5-6-5.
pictures="$work/pictures"
mkdir "$pictures"
for size in 320x240 97x61 500x377; do
    check make noise "${size%x*}" "${size#*x}" "$pictures/p$size.bmp"
    "$bmpcat" "$pictures/p$size.bmp" >"$pictures/p$size.ppm"
    "$bmpcat" --565 "$pictures/p$size.bmp" >"$pictures/p$size-565.ppm"
done
printf 'not a picture\n' >"$pictures/notes.emf"

visible_windows() {
    xdotool search --onlyvisible --class quillmere 2>/dev/null | wc -l
}
more_than_one_window() { [ "$(visible_windows)" -gt 1 ]; }
one_window() { [ "$(visible_windows)" -eq 1 ]; }
menu_shown() { more_than_one_window; }
no_dialog() { ! xdotool search --onlyvisible --name '^Open$' >/dev/null 2>&1; }
open_dialog_shown() { ! no_dialog; }
message_box_shown() { more_than_one_window; }
dialog_path() { printf '%s' "$1"; }
# Qt's question before overwriting has the save dialog's title too.
save_windows() { xdotool search --onlyvisible --name '^Save As$' 2>/dev/null | wc -l; }
no_save_dialog() { [ "$(save_windows)" -eq 0 ]; }
save_dialog_only() { [ "$(save_windows)" -eq 1 ]; }
overwrite_question() { [ "$(save_windows)" -eq 2 ]; }
save_dialog_shown() { save_dialog_only; }
save_dialog() { xdotool search --onlyvisible --name '^Save As$' | head -n1; }

# start_with_geometry: starts the program; sets win_x and win_y, its window's place.
start_with_geometry() {
    start "$program"
    local geometry
    geometry="$(xwininfo -id "$window")"
    win_x="$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$geometry")"
    win_y="$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$geometry")"
}

# open_file PATH: File › Open... by the menu's mnemonics, the path typed, Enter.
open_file() {
    xdotool windowfocus --sync "$window"
    xdotool key --clearmodifiers alt+f
    wait_for "the File menu" more_than_one_window
    xdotool key o
    local dialog
    dialog="$(timeout 30 xdotool search --sync --onlyvisible --name '^Open$' | head -n1)" ||
        fail "File > Open... brought up no dialog"
    xdotool windowfocus --sync "$dialog"
    xdotool type --delay 10 "$1"
    xdotool key Return
    wait_for "the dialog to close" no_dialog
}

# start_saving [PATH]: File › Save by Ctrl+S, the proposed name replaced by the
# typed path when one is given, Enter. The dialog may still be up afterwards.
start_saving() {
    xdotool windowfocus --sync "$window"
    xdotool key --clearmodifiers ctrl+s
    local dialog
    dialog="$(timeout 30 xdotool search --sync --onlyvisible --name '^Save As$' | head -n1)" ||
        fail "Ctrl+S brought up no dialog"
    xdotool windowfocus --sync "$dialog"
    if [ $# -gt 0 ]; then
        xdotool key ctrl+a
        xdotool type --delay 10 "$1"
    fi
    xdotool key Return
}

# save_file [PATH]: saves to a file that doesn't exist yet and waits for it.
save_file() {
    start_saving "$@"
    wait_for "the Save As dialog to close" no_save_dialog
}

# check_saved FILE SIZE: FILE holds the 5-6-5 version of the picture pSIZE.bmp,
# as our reader and ImageMagick read it.
check_saved() {
    local want="${p}$2-565.ppm"
    "$bmpcat" "$1" | cmp -s - "$want" || fail "$1 doesn't read back as the $2 picture's 5-6-5 words"
    # Reduced and composed again, the saved words must come out as they are.
    "$bmpcat" --565 "$1" | cmp -s - "$want" || fail "$1 doesn't reduce to its own words"
    [ "$(identify -format '%w x %h' "$1")" = "${2/x/ x }" ] || fail "identify reads $1 with the wrong size"
    convert "$1" -depth 8 "ppm:$work/magick.ppm" || fail "ImageMagick can't read $1"
    check near "$work/magick.ppm" "$want" || fail "ImageMagick reads $1 with other colours"
    echo "ok: ${1#"$work"/} holds the $2 picture's 5-6-5 version"
}

# wait_until_idle: the program has done all it was asked before, since only
# then can Ctrl+S bring up the Save As dialog; Escape closes it again.
wait_until_idle() {
    xdotool windowfocus --sync "$window"
    xdotool key --clearmodifiers ctrl+s
    wait_for "the Save As dialog" save_dialog_only
    xdotool windowfocus --sync "$(xdotool search --onlyvisible --name '^Save As$' | head -n1)"
    xdotool key Escape
    wait_for "Escape to cancel the Save As dialog" no_save_dialog
}

# entries FOLDER: the names in FOLDER, hidden ones included, one a line.
entries() { find "$1" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort; }

# holds FOLDER NAME...: FOLDER holds exactly these entries.
holds() {
    local folder="$1"
    shift
    [ "$(entries "$folder")" = "$(printf '%s\n' "$@" | sort)" ]
}

# Qt takes the size and place given to its X window.
enlarge_compare() {
    xdotool windowsize --sync "$compare" 1000 700
    xdotool windowmove --sync "$compare" 0 0
}

press_space() {
    xdotool windowfocus --sync "$window"
    xdotool key space
}

screen_shows() {
    import -window root -depth 8 "ppm:$work/screen.ppm" 2>/dev/null &&
        check compare "$work/screen.ppm" "$win_x" "$win_y" "$@" 2>"$work/compare.log"
}

# expect WHAT LEFT.ppm [RIGHT.ppm]: waits until the screen shows the pictures.
expect() {
    local what="$1"
    shift
    for _ in $(seq 150); do
        screen_shows "$@" && { echo "ok: $what"; return 0; }
        sleep 0.2
    done
    cat "$work/compare.log"
    fail "$what"
}

start_with_geometry
p="$pictures/p"
open_file "${p}320x240.bmp"
expect "a 320 x 240 picture shows pixel for pixel on the left" "${p}320x240.ppm"
press_space
expect "Space shows its 5-6-5 version on the right" "${p}320x240.ppm" "${p}320x240-565.ppm"

# Saved into a folder of its own, so that anything left beside the file shows.
saves="$work/saves"
saved="$saves/saved.bmp"
mkdir "$saves"
save_file "$saved"
wait_for "the saved file" test -e "$saved"
check_saved "$saved" 320x240
holds "$saves" saved.bmp || fail "the save left more than the file in its folder"

open_file "${p}97x61.bmp"
expect "a 97 x 61 picture is stretched on the left; the right keeps the first picture" \
    "${p}97x61.ppm" "${p}320x240-565.ppm"
press_space
expect "Space shows the 97 x 61 picture's 5-6-5 version" "${p}97x61.ppm" "${p}97x61-565.ppm"

compare_zoomed "${p}97x61.ppm" "${p}97x61-565.ppm"

# Not even rewritten with the same bytes: the file keeps its inode.
before="$(md5sum "$saved") $(stat -c %i "$saved")"
start_saving "$saved"
wait_for "Qt's question before overwriting" overwrite_question
xdotool key Escape  # answers No
wait_for "No to leave the Save As dialog up" save_dialog_only
xdotool key Escape
wait_for "Escape to cancel the Save As dialog" no_save_dialog
wait_until_idle
[ "$(md5sum "$saved") $(stat -c %i "$saved")" = "$before" ] || fail "Save after No and Cancel changed the file"
echo "ok: No to replacing the file, then Cancel, leaves it untouched"

start_saving "$saved"
wait_for "Qt's question before overwriting" overwrite_question
xdotool key alt+y  # answers Yes
wait_for "Yes to close the Save As dialog" no_save_dialog
wait_until_idle
check_saved "$saved" 97x61
holds "$saves" saved.bmp || fail "replacing the file left more than the file in its folder"

# The proposed name: the converted file's own, with -565, in its folder.
mapfile -t pictures_before < <(entries "$pictures")
save_file
wait_for "the file saved under the proposed name" test -e "${p}97x61-565.bmp"
check_saved "${p}97x61-565.bmp" 97x61
holds "$pictures" "${pictures_before[@]}" p97x61-565.bmp || fail "the save left more than the file in its folder"

open_file "${p}500x377.bmp"
press_space
expect "a 500 x 377 picture shrinks into both areas" "${p}500x377.ppm" "${p}500x377-565.ppm"

open_file "$pictures/notes.emf"
wait_for "the message box" more_than_one_window
xdotool key Return
wait_for "Enter to dismiss the message box" one_window
expect "after the failed open both pictures stay" "${p}500x377.ppm" "${p}500x377-565.ppm"

type_ahead_steps
display_steps

if [ -n "${QUILLMERE_SCREENSHOT:-}" ]; then
    check make photo 320 240 "$pictures/photo.bmp"
    "$bmpcat" "$pictures/photo.bmp" >"$pictures/photo.ppm"
    "$bmpcat" --565 "$pictures/photo.bmp" >"$pictures/photo-565.ppm"
    open_file "$pictures/photo.bmp"
    press_space
    expect "the photograph-like picture shows" "$pictures/photo.ppm" "$pictures/photo-565.ppm"
    import -window "$window" "png:$QUILLMERE_SCREENSHOT"
fi
if [ -n "${QUILLMERE_COMPARE_SCREENSHOT:-}" ]; then
    compare_screenshot "$QUILLMERE_COMPARE_SCREENSHOT"
fi
if [ -n "${QUILLMERE_SWAPPED_SCREENSHOT:-}" ]; then
    compare_screenshot "$QUILLMERE_SWAPPED_SCREENSHOT" s
fi
if [ -n "${QUILLMERE_CUTS_SCREENSHOT:-}" ]; then
    cuts_screenshot "$QUILLMERE_CUTS_SCREENSHOT"
fi

xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers alt+F4
finish "Alt+F4"

listing >"$work/home.after"
diff -u "$work/home.before" "$work/home.after" || fail "the session changed the home folder"
echo "ok: the home and configuration folders are exactly as they were"
