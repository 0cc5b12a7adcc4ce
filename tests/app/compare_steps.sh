# Sourced by the end-to-end tests: the compare window's steps, the same on
# every system. Uses the test's `window` (the main window) and `work`, and its
# check (screen_check), fail, wait_for, open_file, press_space and
# enlarge_compare, which makes the compare window 1000 x 700 at the screen's
# corner in the way that system's windows take.

# Its title names the opened file: "Compare: p97x61.bmp".
compare_window() { xdotool search --onlyvisible --name '^Compare: ' 2>/dev/null | head -n1; }
compare_shown() { [ -n "$(compare_window)" ]; }

# open_compare: Ctrl+D in the main window; sets `compare`, the compare window,
# made 1000 x 700 at the screen's corner and with the pointer over its left
# side, and pointer_X, pointer_Y, where the pointer was before.
open_compare() {
    eval "$(xdotool getmouselocation --shell | sed -n 's/^\([XY]\)=/pointer_\1=/p')"
    xdotool windowfocus --sync "$window"
    xdotool key --clearmodifiers ctrl+d
    wait_for "Ctrl+D to open the compare window" compare_shown
    compare="$(compare_window)"
    enlarge_compare
    xdotool windowfocus --sync "$compare"
    xdotool mousemove --sync --window "$compare" 250 300
}

# expect_zoomed WHAT SCALE LEFT.ppm RIGHT.ppm: waits until the screen shows both, zoomed.
expect_zoomed() {
    local what="$1"
    shift
    for _ in $(seq 100); do
        import -window root -depth 8 "ppm:$work/screen.ppm" 2>/dev/null &&
            check zoomed "$work/screen.ppm" "$@" 2>"$work/compare.log" && { echo "ok: $what"; return 0; }
        sleep 0.2
    done
    cat "$work/compare.log"
    fail "$what"
}

# close_compare: Ctrl+W closes the compare window.
close_compare() {
    xdotool key --clearmodifiers ctrl+w
    wait_for "Ctrl+W to close the compare window" eval '! compare_shown'
    # With no window manager the keys may follow the pointer: back where it was.
    xdotool mousemove --sync "$pointer_X" "$pointer_Y"
}

# compare_zoomed LEFT.ppm RIGHT.ppm: the compare window of the converted picture,
# taken to 1:1 by 1 (a small picture opens enlarged), then zoomed by + and
# Ctrl+wheel to 4x, shows both pictures in 4 x 4 blocks side by side; Ctrl+W closes it.
compare_zoomed() {
    open_compare
    xdotool key 1 plus
    xdotool keydown ctrl click 4 keyup ctrl
    expect_zoomed "the compare window shows both pictures at 4x after + and Ctrl+wheel" 4 "$1" "$2"
    close_compare
    echo "ok: Ctrl+W closes the compare window"
}

# compare_screenshot FILE.png [KEY...]: the compare window at 8x on a gradient, the
# pointer over it, after the view KEYs (s: the bytes swapped).
compare_screenshot() {
    check make gradient 256 64 "$work/gradient.bmp"
    open_file "$work/gradient.bmp"
    press_space
    open_compare
    xdotool mousemove --sync --window "$compare" 300 250
    xdotool key 1 plus plus plus
    xdotool mousemove --sync --window "$compare" 303 252  # the readout follows the pointer
    [ $# -gt 1 ] && xdotool key "${@:2}"
    sleep 1
    import -window "$compare" "png:$1"
    close_compare
}
