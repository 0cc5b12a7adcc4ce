# Sourced by the real-window tests: a private Xvfb display and a scratch folder.
#
# needs TOOL...   exits 77 (ctest's skip) when a tool is missing
# start_xvfb      starts Xvfb on a free display and points DISPLAY and Qt at it
# start_window_manager  starts Openbox on that display and waits until it manages windows
# start PROGRAM   runs the program and waits for its window; sets app_pid and window
# finish HOW      waits for the program (app_pid) to end after HOW; fails unless it exits with 0
# wait_for WHAT CONDITION...  polls CONDITION for up to 30 seconds, then fails naming WHAT
# Sets `work` (a scratch folder, removed on exit) and `app_pid` (killed on exit
# when the test set it). The test defines fail MESSAGE.

needs() {
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "SKIP: $tool is not installed (scripts/test installs it)"
            exit 77
        fi
    done
}

wait_for() {
    local what="$1"
    shift
    for _ in $(seq 300); do
        "$@" && return 0
        sleep 0.1
    done
    fail "timed out waiting for $what"
}

work="$(mktemp -d)"
xvfb_pid=""
wm_pid=""
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

start_xvfb() {
    # Xvfb picks a free display number itself and writes it to fd 3.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" </dev/null \
        >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log"; echo "FAIL: Xvfb did not start"; exit 1; }
        sleep 0.1
    done
    [ -s "$work/display" ] || { echo "FAIL: Xvfb gave no display number"; exit 1; }
    export DISPLAY=":$(head -n1 "$work/display")"
    unset WAYLAND_DISPLAY
    export QT_QPA_PLATFORM=xcb
    # Qt makes a runtime folder under /tmp when none is given.
    export XDG_RUNTIME_DIR="$work/runtime"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
}

start_window_manager() {
    needs openbox xprop
    # A home of its own: no session, and nothing read from or written to the user's files.
    mkdir -p "$work/wm"
    HOME="$work/wm" XDG_CONFIG_HOME="$work/wm" XDG_CACHE_HOME="$work/wm" XDG_DATA_HOME="$work/wm" \
        openbox --sm-disable >"$work/openbox.log" 2>&1 </dev/null &
    wm_pid=$!
    managing() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
    wait_for "the window manager" managing
}

start() {
    "$1" </dev/null >"$work/app.log" 2>&1 &
    app_pid=$!
    window="$(timeout 30 xdotool search --sync --onlyvisible --name '^Quillmere$' | head -n1)" ||
        fail "no window captioned Quillmere appeared"
}

finish() {
    local code=0
    for _ in $(seq 300); do
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$app_pid" 2>/dev/null && fail "$1: the program is still running"
    wait "$app_pid" || code=$?
    app_pid=""
    [ "$code" -eq 0 ] || { cat "$work/app.log"; fail "$1: exit code $code, not 0"; }
    echo "ok: $1 ends the program with exit code 0"
}
