#!/usr/bin/env bash
# The Windows program under Wine on a private Xvfb display, used from the
# keyboard as the Linux end-to-end test uses the Linux one: the window's outer
# place and size, Alt+F, O, a typed path, Enter, Space; the screen read back
# must show each picture stretched pixel for pixel on the left and its 5-6-5
# version on the right; a file that is no bitmap brings up the message box,
# captioned with the title, in the middle of the screen, saying only the fixed
# message with the reason behind its details control, which one click opens;
# the pictures stay;
# Ctrl+S writes a file that bmpcat reads back as the 5-6-5 words, and saving
# over it asks first; the open dialog's Preview window shows the picture at
# 1:1 over the dialog and closes on Escape or Enter; Ctrl+D opens the compare
# window, where 1, + and Ctrl+wheel zoom both pictures to 4x in step and Ctrl+W
# closes it; keys typed ahead, while a dialog closes or a command runs, all
# take effect in order; Display's cuts, chosen by Alt+D and a letter, re-cut
# the right area or wait for the button, and Save writes the cut shown, with BGR
# masks when BGR panel is checked; Alt+F4 ends the program with exit code 0.
# Usage: end_to_end_wine_test.sh QUILLMERE.EXE BMPCAT SCREEN_CHECK BOX_PROBE.EXE
# The tools may be Windows programs too (they then run under Wine).
# With QUILLMERE_SCREENSHOT=FILE.png it also saves the window with a photograph-
# like picture opened and converted, and with QUILLMERE_COMPARE_SCREENSHOT=FILE.png
# the compare window at 8x on a gradient, the pointer over it.
set -euo pipefail

program="$1"
bmpcat_tool="$2"
check_tool="$3"
probe_tool="$4"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/xvfb.sh"
source "$(dirname "${BASH_SOURCE[0]}")/compare_steps.sh"
source "$(dirname "${BASH_SOURCE[0]}")/type_ahead_steps.sh"
source "$(dirname "${BASH_SOURCE[0]}")/display_steps.sh"
needs Xvfb xdotool xwininfo import wine wineserver

fail() {
    echo "FAIL: $*"
    echo "--- windows:"
    xwininfo -root -children 2>/dev/null | grep '^ *0x' | grep -v '(has no name)' || true
    [ -s "$work/app.log" ] && { echo "--- program output:"; cat "$work/app.log"; }
    exit 1
}

# tool PROGRAM ARGS...: a tool of this build, Linux or Windows.
tool() {
    case "$1" in
    *.exe) wine "$@" ;;
    *) "$@" ;;
    esac
}
bmpcat() { tool "$bmpcat_tool" "$@"; }
check() { tool "$check_tool" "$@"; }
# box_controls: the message box's visible controls, "CLASS<tab>X<tab>Y<tab>TEXT" a line.
box_controls() { tool "$probe_tool" quillmere | tr -d '\r'; }
# The path Wine gives a file of ours: every Unix path lies under Z:.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

start_xvfb
# A Wine of our own, made for this run and ended with it. Without a window
# manager Wine draws each window's frame itself, so the X window is the whole
# outer frame the program asked for.
export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine_cleanup() {
    wineserver -k 2>/dev/null || true
    cleanup
}
trap wine_cleanup EXIT
wineboot -i >"$work/wineboot.log" 2>&1 || fail "wineboot failed"
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
wineserver -w

# The pictures: the area's own size, a smaller odd one and a larger one, each
# as bmpcat reads it and as it cuts it to 5-6-5.
pictures="$work/pictures"
mkdir "$pictures"
for size in 320x240 97x61 500x377; do
    check make noise "${size%x*}" "${size#*x}" "$pictures/p$size.bmp"
    bmpcat "$pictures/p$size.bmp" >"$pictures/p$size.ppm"
    bmpcat --565 "$pictures/p$size.bmp" >"$pictures/p$size-565.ppm"
done
printf 'not a picture\n' >"$pictures/notes.emf"

# windows NAME: the shown top-level windows captioned exactly NAME, case and all
# (xdotool's search ignores case, and the title differs from the caption only in it).
windows() {
    xwininfo -root -children 2>/dev/null | sed -n "s/^ *\(0x[0-9a-f]*\) \"$1\": .*/\1/p" | while read -r w; do
        xwininfo -id "$w" 2>/dev/null | grep -q 'Map State: IsViewable' && echo "$w"
    done
}
named() { windows "$1" | wc -l; }
no_dialog() { [ "$(named Open)" -eq 0 ]; }
open_dialog_shown() { [ "$(named Open)" -eq 1 ]; }
dialog_path() { windows_path "$1"; }
# An open menu is a window of the program's with no name.
menu_shown() {
    [ -n "$(xwininfo -root -children 2>/dev/null |
        sed -n 's/^ *\(0x[0-9a-f]*\) (has no name): ("quillmere.exe".*/\1/p' |
        while read -r w; do xwininfo -id "$w" 2>/dev/null | grep -q 'Map State: IsViewable' && echo "$w"; done)" ]
}
no_save_dialog() { [ "$(named 'Save As')" -eq 0 ]; }
# The question before overwriting: Windows captions it "Confirm Save As", Wine "Error".
overwrite_question() { [ "$(named 'Save As')" -eq 1 ] && [ $(($(named 'Confirm Save As') + $(named Error))) -eq 1 ]; }
no_question() { [ $(($(named 'Confirm Save As') + $(named Error))) -eq 0 ]; }
save_dialog_only() { [ "$(named 'Save As')" -eq 1 ]; }
save_dialog_shown() { save_dialog_only; }
message_box_shown() { message_box; }
save_dialog() { windows 'Save As'; }
# The application window, of no size, and message boxes carry the title.
title_windows() { named quillmere; }
message_box() { [ "$(title_windows)" -eq 2 ]; }
no_message_box() { [ "$(title_windows)" -eq 1 ]; }

geometry() {
    local info
    info="$(xwininfo -id "$1")"
    printf '%s %s %s %s\n' "$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")" \
        "$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")" \
        "$(sed -n 's/.*Width: *//p' <<<"$info")" "$(sed -n 's/.*Height: *//p' <<<"$info")"
}

# The program starts from its own folder, where Wine would start it from a click.
(cd "$(dirname "$program")" && exec wine "$(basename "$program")") </dev/null >"$work/app.log" 2>&1 &
app_pid=$!
main_window() { [ "$(named Quillmere)" -eq 1 ]; }
wait_for "a window captioned Quillmere" main_window
window="$(windows Quillmere)"

read -r win_x win_y win_width win_height < <(geometry "$window")
[ "$win_x $win_y $win_width $win_height" = "363 163 683 355" ] ||
    fail "the window's outer frame is at $win_x, $win_y, $win_width x $win_height, not 363, 163, 683 x 355"
echo "ok: the window's outer frame is at 363, 163 and 683 x 355"
[ "$(title_windows)" -eq 1 ] || fail "no application window titled quillmere, as the taskbar button shows"
echo "ok: the application window carries the title quillmere"

# open_file PATH: File › Open... by the menu's mnemonics, the path typed, Enter.
open_file() {
    xdotool windowfocus --sync "$window"
    xdotool key --clearmodifiers alt+f
    wait_for "Alt+F to open the File menu" menu_shown
    xdotool key o
    local dialog
    has_dialog() { [ "$(named Open)" -eq 1 ]; }
    wait_for "File > Open... to bring up its dialog" has_dialog
    dialog="$(windows Open)"
    xdotool windowfocus --sync "$dialog"
    xdotool type --delay 10 "$(windows_path "$1")"
    xdotool key Return
    wait_for "the dialog to close" no_dialog
}

# start_saving PATH: File › Save by Ctrl+S, the path typed over the proposed name, Enter.
start_saving() {
    xdotool windowfocus --sync "$window"
    xdotool key --clearmodifiers ctrl+s
    local dialog
    wait_for "Ctrl+S to bring up its dialog" save_dialog_only
    dialog="$(windows 'Save As')"
    xdotool windowfocus --sync "$dialog"
    xdotool key ctrl+a
    xdotool type --delay 10 "$(windows_path "$1")"
    xdotool key Return
}

# drag FROM_X FROM_Y TO_X TO_Y: the left button held from one point of the screen to another.
drag() {
    xdotool mousemove --sync "$1" "$2" mousedown 1
    sleep 0.3
    xdotool mousemove --sync $((($1 + $3) / 2)) $((($2 + $4) / 2))
    sleep 0.3
    xdotool mousemove --sync "$3" "$4"
    sleep 0.3
    xdotool mouseup 1
}

# Wine keeps its own windows' places and sizes and takes none from outside:
# the compare window is moved by its caption and sized by its corner, as a person would.
enlarge_compare() {
    local x y width height
    read -r x y width height < <(geometry "$compare")
    drag $((x + 100)) $((y + 10)) 100 10
    at_corner() { [ "$(geometry "$compare")" = "0 0 $width $height" ]; }
    wait_for "the compare window dragged by its caption to the screen's corner" at_corner
    drag $((width - 2)) $((height - 2)) 998 698
    large() { [ "$(geometry "$compare")" = "0 0 1000 700" ]; }
    wait_for "the compare window sized by its corner to 1000 x 700" large
}

press_space() {
    xdotool windowfocus --sync "$window"
    xdotool key space
}

# The client area starts inside the frame Wine draws; its left edge is found
# once, by the first picture, and kept.
client_dx=""
screen_shows() {
    import -window root -depth 8 "ppm:$work/screen.ppm" 2>/dev/null || return 1
    local dx
    for dx in ${client_dx:-0 1 2 3 4 5 6 7 8}; do
        if check compare "$work/screen.ppm" "$((win_x + dx))" "$win_y" "$@" 2>"$work/compare.log"; then
            client_dx="$dx"
            return 0
        fi
    done
    return 1
}

# expect WHAT LEFT.ppm [RIGHT.ppm]: waits until the screen shows the pictures.
expect() {
    local what="$1"
    shift
    for _ in $(seq 60); do
        screen_shows "$@" && { echo "ok: $what"; return 0; }
        sleep 0.5
    done
    cat "$work/compare.log"
    fail "$what"
}

p="$pictures/p"
open_file "${p}320x240.bmp"
expect "a 320 x 240 picture shows pixel for pixel on the left" "${p}320x240.ppm"
press_space
expect "Space shows its 5-6-5 version on the right" "${p}320x240.ppm" "${p}320x240-565.ppm"

saves="$work/saves"
saved="$saves/saved.bmp"
mkdir "$saves"
start_saving "$saved"
wait_for "the Save As dialog to close" no_save_dialog
wait_for "the saved file" test -s "$saved"  # renamed into place only once whole
bmpcat "$saved" | cmp -s - "${p}320x240-565.ppm" || fail "the saved file doesn't read back as the 5-6-5 words"
echo "ok: the saved file reads back as bmpcat --565 of the source"

open_file "${p}97x61.bmp"
expect "a 97 x 61 picture is stretched on the left; the right keeps the first picture" \
    "${p}97x61.ppm" "${p}320x240-565.ppm"
press_space
expect "Space shows the 97 x 61 picture's 5-6-5 version" "${p}97x61.ppm" "${p}97x61-565.ppm"
compare_zoomed "${p}97x61.ppm" "${p}97x61-565.ppm"

# Saving over the file asks first; No leaves it as it was.
before="$(md5sum "$saved")"
start_saving "$saved"
wait_for "the question before overwriting" overwrite_question
xdotool key n
wait_for "No to close the question" no_question
xdotool key Escape
wait_for "Escape to cancel the Save As dialog" no_save_dialog
[ "$(md5sum "$saved")" = "$before" ] || fail "Save after No and Cancel changed the file"
echo "ok: No to replacing the file, then Cancel, leaves it untouched"
start_saving "$saved"
wait_for "the question before overwriting" overwrite_question
xdotool key y
wait_for "Yes to close the Save As dialog" no_save_dialog
replaced() { bmpcat "$saved" | cmp -s - "${p}97x61-565.ppm"; }
wait_for "Yes to replace the file with the new picture" replaced
echo "ok: Yes replaces the file with the new picture's 5-6-5 words"

open_file "${p}500x377.bmp"
press_space
expect "a 500 x 377 picture shrinks into both areas" "${p}500x377.ppm" "${p}500x377-565.ppm"

# The dialog's Preview window: the typed name's picture at 1:1 over the middle
# of the dialog; Escape and Enter each close it, back to the dialog.
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers alt+f
wait_for "Alt+F to open the File menu" menu_shown
xdotool key o
has_dialog() { [ "$(named Open)" -eq 1 ]; }
wait_for "File > Open... to bring up its dialog" has_dialog
dialog="$(windows Open)"
xdotool windowfocus --sync "$dialog"
xdotool type --delay 10 "$(windows_path "${p}500x377.bmp")"
dialog_controls() { tool "$probe_tool" Open | tr -d '\r' >"$work/dialog.txt"; }
pane_follows() { dialog_controls && cut -f4 "$work/dialog.txt" | grep -qx ' (500x377)'; }
wait_for "the pane to follow the typed name" pane_follows
read -r button_x button_y < <(awk -F'\t' 'tolower($1) == "button" && $4 == "Preview" { print $2, $3; exit }' "$work/dialog.txt")
[ -n "${button_x:-}" ] || { cat "$work/dialog.txt"; fail "the dialog has no Preview button"; }
read -r dialog_x dialog_y dialog_width dialog_height < <(geometry "$dialog")
preview_up() { [ "$(named Preview)" -eq 1 ]; }
preview_gone() { [ "$(named Preview)" -eq 0 ]; }
for key in Escape Return; do
    xdotool mousemove "$button_x" "$button_y" click 1
    wait_for "the Preview button to open its window" preview_up
    read -r preview_x preview_y preview_width preview_height < <(geometry "$(windows Preview)")
    # The frame adds a border and a caption to the picture's own 500 x 377.
    [ "$preview_width" -ge 500 ] && [ "$preview_width" -le 530 ] && [ "$preview_height" -ge 377 ] &&
        [ "$preview_height" -le 430 ] || fail "the Preview window is $preview_width x $preview_height, not 500 x 377 and a frame"
    dx=$((preview_x + preview_width / 2 - dialog_x - dialog_width / 2))
    dy=$((preview_y + preview_height / 2 - dialog_y - dialog_height / 2))
    [ "${dx#-}" -le 1 ] && [ "${dy#-}" -le 1 ] || fail "the Preview window's middle is $dx, $dy off the dialog's"
    xdotool key "$key"
    wait_for "$key to close the Preview window" preview_gone
done
echo "ok: Preview shows the picture at 1:1 over the middle of the dialog; Escape and Enter close it"
xdotool windowfocus --sync "$dialog"
xdotool key Escape
wait_for "Escape to cancel the dialog" no_dialog

open_file "$pictures/notes.emf"
wait_for "the message box" message_box
box=""
for w in $(windows quillmere); do
    read -r _ _ width _ < <(geometry "$w")
    [ "$width" -gt 1 ] && box="$w"
done
[ -n "$box" ] || fail "no message box captioned quillmere"
read -r box_x box_y box_width box_height < <(geometry "$box")
screen_width=1280 screen_height=1024
centre_x=$((box_x + box_width / 2)) centre_y=$((box_y + box_height / 2))
[ $((centre_x - screen_width / 2)) -ge -1 ] && [ $((centre_x - screen_width / 2)) -le 1 ] &&
    [ $((centre_y - screen_height / 2)) -ge -1 ] && [ $((centre_y - screen_height / 2)) -le 1 ] ||
    fail "the message box is centred at $centre_x, $centre_y, not in the middle of the screen"
echo "ok: a failed open shows a box captioned quillmere in the middle of the screen"
box_controls >"$work/box.txt"
shown_texts() { cut -f4 "$work/box.txt"; }
shown_texts | grep -qx 'Could not load or alter bitmap' || { cat "$work/box.txt"; fail "the box doesn't say the message"; }
! shown_texts | grep -q 'not a bitmap' || { cat "$work/box.txt"; fail "the reason shows before it is asked for"; }
# One click on the control that isn't OK opens the details.
read -r details_x details_y < <(awk -F'\t' 'tolower($1) == "button" && $4 != "OK" { print $2, $3; exit }' "$work/box.txt")
[ -n "${details_x:-}" ] || { cat "$work/box.txt"; fail "the box has no control for its details"; }
xdotool mousemove "$details_x" "$details_y" click 1
details_shown() { box_controls >"$work/box.txt" && shown_texts | grep -qx 'not a bitmap file'; }
wait_for "one click to show the reason, \"not a bitmap file\"" details_shown
shown_texts | grep -qx 'Could not load or alter bitmap' || fail "the message changed when the details opened"
echo "ok: the box says only the fixed message; one click shows the reason in its details"
xdotool windowfocus --sync "$box"
xdotool key Return
wait_for "Enter to dismiss the message box" no_message_box
expect "after the failed open both pictures stay" "${p}500x377.ppm" "${p}500x377-565.ppm"

# Wine without a window manager loses a key typed in the moment a window
# closes: a plain Win32 program with a button and a message box, none of our
# code, loses a Space typed with the Enter that closes its box too (under load,
# now and then). So here the keys typed ahead follow the closing window once it
# has gone, while the command it started runs.
keys_survive_closing=no
main_has_keyboard() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$((window))" ]; }
type_ahead_steps
display_steps

if [ -n "${QUILLMERE_SCREENSHOT:-}" ]; then
    check make photo 320 240 "$pictures/photo.bmp"
    bmpcat "$pictures/photo.bmp" >"$pictures/photo.ppm"
    bmpcat --565 "$pictures/photo.bmp" >"$pictures/photo-565.ppm"
    open_file "$pictures/photo.bmp"
    press_space
    expect "the photograph-like picture shows" "$pictures/photo.ppm" "$pictures/photo-565.ppm"
    import -window "$window" "png:$QUILLMERE_SCREENSHOT"
fi
if [ -n "${QUILLMERE_COMPARE_SCREENSHOT:-}" ]; then
    compare_screenshot "$QUILLMERE_COMPARE_SCREENSHOT"
fi

xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers alt+F4
finish "Alt+F4"
