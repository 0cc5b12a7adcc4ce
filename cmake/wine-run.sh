#!/bin/sh
# wine-run.sh PREFIX PROGRAM [ARG...]: ctest's emulator for the Windows builds.
# Runs PROGRAM under Wine in the Wine prefix PREFIX, making the prefix on first
# use, with Wine's own diagnostics off so that only the program speaks.
set -e
WINEPREFIX="$1"
shift
export WINEPREFIX WINEDEBUG=-all
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    # ctest runs tests side by side: one makes the prefix while the others wait.
    flock "$WINEPREFIX/.making" sh -c '[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1'
fi
exec wine "$@"
