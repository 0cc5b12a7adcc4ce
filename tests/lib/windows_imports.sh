#!/usr/bin/env bash
# windows_imports.sh OBJDUMP PROGRAM...: each Windows program must import only
# DLLs that every Windows has, so it runs copied alone to any machine: the
# compiler's own runtime (libstdc++, libgcc, winpthreads) is linked in. 32-bit
# programs must also be large address aware.
set -uo pipefail

objdump="$1"
shift
if [ $# -eq 0 ]; then
    echo "FAIL: no programs to check"
    exit 1
fi
system='^(kernel32|kernelbase|ntdll|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+|advapi32|user32|gdi32|shell32|ole32|oleaut32|comdlg32|comctl32|shlwapi|ws2_32|bcrypt|userenv)\.dll$'
failures=0
for program in "$@"; do
    headers="$("$objdump" -p "$program")"
    dlls="$(printf '%s\n' "$headers" | awk '/DLL Name:/ { print $3 }')"
    # A 32-bit program gets 4 GB of address space on 64-bit Windows only when it says so.
    if grep -q '32 bit words' <<<"$headers" && ! grep -q 'large address aware' <<<"$headers"; then
        echo "FAIL: $program is 32-bit but not large address aware"
        failures=$((failures + 1))
        continue
    fi
    if [ -z "$dlls" ]; then
        echo "FAIL: $program: no imports found"
        failures=$((failures + 1))
        continue
    fi
    others="$(printf '%s\n' "$dlls" | tr 'A-Z' 'a-z' | grep -Ev "$system")"
    if [ -n "$others" ]; then
        echo "FAIL: $program imports $(echo $others)"
        failures=$((failures + 1))
    else
        echo "ok: $(basename "$program") imports $(echo $dlls)"
    fi
done
echo "$(($# - failures)) of $# programs pass"
[ "$failures" -eq 0 ]
