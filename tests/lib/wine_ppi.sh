#!/usr/bin/env bash
# wine_ppi.sh PPI PREFIX PROGRAM [ARG...]: runs the Windows PROGRAM under Wine,
# in the Wine prefix PREFIX (made on first use) with its screen set to PPI
# pixels per inch, on a private Xvfb display; exits with its status.
set -euo pipefail
ppi="$1"
prefix="$2"
shift 2
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
needs Xvfb wine wineserver
start_xvfb
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k 2>/dev/null || true; cleanup' EXIT
if [ ! -f "$prefix/.made" ]; then
    mkdir -p "$prefix"
    wineboot -i >/dev/null 2>&1
    touch "$prefix/.made"
fi
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$ppi" /f >/dev/null 2>&1
wine "$@"
