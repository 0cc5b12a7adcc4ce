# Sourced by the end-to-end tests: typing ahead, the same on every system.
# Keys pressed while a dialog closes or a command runs must reach the control
# that has the keyboard once the command ends, in the order typed, as they do
# on Windows: these steps send such keys without waiting between them. The
# pointer rests away from the program's windows, where a key that missed its
# window would fall on nothing.
# Uses the test's `window` (the main window), `work`, check (screen_check),
# bmpcat, fail, wait_for and expect, and its open_dialog_shown,
# save_dialog_shown, message_box_shown, save_dialog (the Save As window) and
# dialog_path PATH (the path as its dialogs take it).

# ahead_start_open PATH: Ctrl+O, and the path typed once the dialog is up; no Enter.
ahead_start_open() {
    xdotool key --clearmodifiers ctrl+o
    wait_for "Ctrl+O to bring up the Open dialog" open_dialog_shown
    xdotool type --delay 10 "$(dialog_path "$1")"
}

# ahead_close_then GONE KEY...: Enter, which closes the dialog or message in
# front, then the keys at once. Where a system loses keys typed in the moment a
# window closes and nothing has the keyboard (Wine's, with no window manager:
# the test sets keys_survive_closing=no), the keys go once GONE holds and the
# main window shows it has the keyboard again (main_has_keyboard) instead.
ahead_close_then() {
    local gone="$1"
    shift
    if [ "${keys_survive_closing:-yes}" = yes ]; then
        xdotool key --delay 0 Return "$@"
    else
        xdotool key Return
        wait_for "Enter to close the window in front" eval "$gone"
        wait_for "the main window to have the keyboard again" main_has_keyboard
        xdotool key --delay 0 "$@"
    fi
}

# ahead_picture NAME KIND WIDTH HEIGHT [BLOCK]: $work/NAME.bmp, with NAME.ppm
# and NAME-565.ppm, what the areas must show of it: with BLOCK the picture is
# that much larger than the areas' references, which it shrinks to exactly.
ahead_picture() {
    local name="$work/$1"
    check make "$2" "$(($3 / ${5:-1}))" "$(($4 / ${5:-1}))" "$name-small.bmp"
    bmpcat "$name-small.bmp" >"$name.ppm"
    bmpcat --565 "$name-small.bmp" >"$name-565.ppm"
    if [ -n "${5:-}" ]; then
        check make "$2" "$3" "$4" "$name.bmp" "$5"
    else
        mv "$name-small.bmp" "$name.bmp"
    fi
}

type_ahead_steps() {
    ahead_picture ahead-small noise 97 61
    ahead_picture ahead-huge noise 8000 6000 25  # 48 megapixels in 320 x 240 blocks
    ahead_picture ahead-saved photo 150 100
    ahead_picture ahead-kept gradient 200 120
    printf 'not a picture\n' >"$work/ahead-none.bmp"
    local a="$work/ahead"

    xdotool mousemove --sync 1 1
    xdotool windowfocus --sync "$window"

    ahead_start_open "$a-small.bmp"
    ahead_close_then '! open_dialog_shown' space
    expect "Enter then Space at once open the picture and convert it" "$a-small.ppm" "$a-small-565.ppm"

    ahead_start_open "$a-huge.bmp"
    xdotool key Return
    wait_for "the Open dialog to close" eval '! open_dialog_shown'
    xdotool key --delay 0 space space
    expect "Space twice while a 48-megapixel picture opens converts it" "$a-huge.ppm" "$a-huge-565.ppm"

    ahead_start_open "$a-saved.bmp"
    ahead_close_then '! open_dialog_shown' space ctrl+s
    wait_for "Ctrl+S typed ahead to bring up the Save As dialog" save_dialog_shown
    xdotool windowfocus --sync "$(save_dialog)"
    xdotool key ctrl+a
    xdotool type --delay 10 "$(dialog_path "$a-saved-565.bmp")"
    xdotool key Return
    wait_for "the Save As dialog to close" eval '! save_dialog_shown'
    wait_for "the saved file" test -s "$a-saved-565.bmp"
    bmpcat "$a-saved-565.bmp" | cmp -s - "$a-saved-565.ppm" ||
        fail "the file saved by Ctrl+S typed ahead doesn't hold the picture converted by the Space before it"
    echo "ok: the file saved holds the picture that Space converted before it"
    expect "Enter, Space and Ctrl+S at once open and convert the picture, then save it" \
        "$a-saved.ppm" "$a-saved-565.ppm"

    ahead_start_open "$a-kept.bmp"
    xdotool key Return
    expect "a picture opens beside the last one converted" "$a-kept.ppm" "$a-saved-565.ppm"
    ahead_start_open "$a-none.bmp"
    xdotool key Return
    wait_for "the message that the file can't be opened" message_box_shown
    ahead_close_then '! message_box_shown' space
    wait_for "Enter to dismiss the message" eval '! message_box_shown'
    expect "Enter on the message then Space at once convert the picture that stayed" "$a-kept.ppm" "$a-kept-565.ppm"
}
