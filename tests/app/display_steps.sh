# Sourced by the end-to-end tests: the Display menu's steps, the same on every
# system. Uses the test's `window` (the main window) and `work`, its check
# (screen_check), bmpcat, fail, wait_for, expect, open_file, press_space,
# start_saving PATH, no_save_dialog, and menu_shown (a menu of the program's is open).

# choose_display LETTER: Display › the item of that mnemonic, by the keyboard.
choose_display() {
    xdotool windowfocus --sync "$window"
    xdotool key --clearmodifiers alt+d
    wait_for "Alt+D to open the Display menu" menu_shown
    xdotool key "$1"
    wait_for "$1 to choose its item and close the Display menu" eval '! menu_shown'
}

# save_display PATH: File › Save to PATH, a new file, and waits until it is whole.
save_display() {
    start_saving "$1"
    wait_for "the Save As dialog to close" no_save_dialog
    wait_for "the saved file" test -s "$1"  # renamed into place only once whole
}

# bitmap_masks FILE: a 16-bit bitmap's red, green and blue masks, as hex bytes.
bitmap_masks() { od -An -tx1 -j54 -N12 "$1" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }

# expect_saved WHAT PATH COLOURS.ppm MASKS: File › Save to PATH writes a bitmap
# that reads back as COLOURS.ppm and carries MASKS (as bitmap_masks gives them).
expect_saved() {
    save_display "$2"
    bmpcat "$2" | cmp -s - "$3" || fail "the saved bitmap of $1 doesn't read back as its colours"
    [ "$(bitmap_masks "$2")" = "$4" ] || fail "the saved bitmap of $1 has masks $(bitmap_masks "$2"), not $4"
    echo "ok: Save writes $1"
}

# A smooth picture, where the cuts differ everywhere, and a noisy one; each cut
# of them as the right area must show it and as a saved bitmap reads back.
display_steps() {
    local smooth="$work/display-photo" noisy="$work/display-noise" picture cut
    check make photo 320 240 "$smooth.bmp"
    check make noise 97 61 "$noisy.bmp"
    for picture in "$smooth" "$noisy"; do
        bmpcat "$picture.bmp" >"$picture.ppm"
        for cut in exact round ordered diffuse; do
            check cut "$cut" "$picture.ppm" "$picture-$cut.ppm"
        done
    done
    bmpcat --565 "$smooth.bmp" | cmp -s - "$smooth-exact.ppm" || fail "the exact cut differs from bmpcat's 5-6-5 words"

    open_file "$smooth.bmp"
    press_space
    expect "the exact cut, checked at the start, shows on the right" "$smooth.ppm" "$smooth-exact.ppm"
    choose_display r
    expect "Display > Rounded to the nearest level re-cuts the right area at once" "$smooth.ppm" "$smooth-round.ppm"
    choose_display o
    expect "Display > Ordered dither re-cuts the right area at once" "$smooth.ppm" "$smooth-ordered.ppm"
    expect_saved "the ordered dither's words, 5-6-5 RGB" "$work/display-ordered.bmp" "$smooth-ordered.ppm" \
        "00 f8 00 00 e0 07 00 00 1f 00 00 00"

    # A new picture's right area waits for the button, which uses the cut chosen meanwhile.
    open_file "$noisy.bmp"
    choose_display d
    expect "after a new Open, choosing a cut leaves the earlier picture's words" "$noisy.ppm" "$smooth-ordered.ppm"
    press_space
    expect "the button cuts the new picture by error diffusion" "$noisy.ppm" "$noisy-diffuse.ppm"

    # Blue in the high bits: the screen stays; the bitmap's masks say so, so it reads back the same.
    choose_display b
    expect "BGR panel changes nothing on the screen" "$noisy.ppm" "$noisy-diffuse.ppm"
    expect_saved "error diffusion's words for a BGR panel, blue in the high bits" "$work/display-bgr.bmp" \
        "$noisy-diffuse.ppm" "1f 00 00 00 e0 07 00 00 00 f8 00 00"

    # Back as at the start, for the steps after these.
    choose_display b
    choose_display e
    expect "Display > Exact cut shows the exact cut's words again" "$noisy.ppm" "$noisy-exact.ppm"
}

# cuts_screenshot FILE.png: the main window on a gradient by the exact cut, and
# beside it by error diffusion.
cuts_screenshot() {
    local gradient="$work/cuts-gradient"
    check make gradient 320 240 "$gradient.bmp"
    bmpcat "$gradient.bmp" >"$gradient.ppm"
    check cut exact "$gradient.ppm" "$gradient-exact.ppm"
    check cut diffuse "$gradient.ppm" "$gradient-diffuse.ppm"
    open_file "$gradient.bmp"
    press_space
    expect "the gradient by the exact cut" "$gradient.ppm" "$gradient-exact.ppm"
    import -window "$window" "png:$work/cuts-exact.png"
    choose_display d
    expect "the gradient by error diffusion" "$gradient.ppm" "$gradient-diffuse.ppm"
    import -window "$window" "png:$work/cuts-diffuse.png"
    choose_display e
    convert "$work/cuts-exact.png" "$work/cuts-diffuse.png" +append "png:$1"
}
