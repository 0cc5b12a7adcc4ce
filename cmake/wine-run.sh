#!/bin/sh
# wine-run.sh PREFIX PROGRAM [ARG...]: ctest's emulator for the Windows builds.
# Runs PROGRAM under Wine in the Wine prefix PREFIX, making the prefix on first
# use, with Wine's own diagnostics off so that only the program speaks.
set -e
WINEPREFIX="$1"
shift
export WINEPREFIX WINEDEBUG=-all
# scripts/test makes the prefix before the tests; a bare ctest run makes it here.
if [ ! -f "$WINEPREFIX/.made" ]; then
    mkdir -p "$WINEPREFIX"
    # ctest runs tests side by side: one makes the prefix while the others wait.
    # No Mono or Gecko: nothing here needs .NET or a browser engine.
    flock "$WINEPREFIX/.making" sh -c '[ -f "$WINEPREFIX/.made" ] ||
        { WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1 && touch "$WINEPREFIX/.made"; }'
fi
exec wine "$@"
