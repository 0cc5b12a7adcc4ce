#!/usr/bin/env bash
# bmpcat_matches_linux.sh LINUX_BMPCAT CORPUS EMULATOR... -- WINDOWS_BMPCAT
# The Windows bmpcat, run through EMULATOR (Wine), must write byte for byte the
# same PPM as the Linux one for every bitmap in CORPUS, both as read and as cut
# to 5-6-5, and refuse the same files with the same words and exit status.
set -uo pipefail

linux="$1"
corpus="$2"
shift 2
emulator=()
while [ "$1" != "--" ]; do
    emulator+=("$1")
    shift
done
windows="$(realpath "$2")"

if [ ! -d "$corpus" ]; then
    echo "SKIP: no BMP Suite corpus at $corpus"
    exit 77
fi
if [ ! -x "$linux" ]; then
    echo "SKIP: no Linux bmpcat at $linux (build the dev preset first; scripts/test does)"
    exit 77
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Wine shows the Linux root as drive Z:.
winpath() {
    printf 'Z:%s' "${1//\//\\}"
}

# One batch file runs every case in a single Wine session: starting Wine once
# per case would cost far more than the cases themselves.
files=()
while IFS= read -r -d '' file; do
    files+=("$(realpath "$file")")
done < <(find "$corpus" -name '*.bmp' -type f -print0 | sort -z)
if [ ${#files[@]} -eq 0 ]; then
    echo "FAIL: no bitmaps under $corpus"
    exit 1
fi
modes=("" "--565")
{
    printf '@echo off\r\n'
    for n in "${!files[@]}"; do
        for m in 0 1; do
            out="$(winpath "$work/windows-$n-$m")"
            run="$(printf '"%s" %s "%s" >"%s.ppm" 2>"%s.err"' "$(winpath "$windows")" "${modes[$m]}" "${files[$n]}" "$out" "$out")"
            # Under load Wine's cmd now and then fails to start a program at all
            # (status 9009, "Can't recognize ..."); bmpcat's own are 0 to 2.
            printf '%s\r\nif errorlevel 9009 %s\r\nif errorlevel 9009 %s\r\n' "$run" "$run" "$run"
            printf 'echo %%errorlevel%% >"%s.status"\r\n' "$out"
        done
    done
} >"$work/run.bat"
"${emulator[@]}" cmd /c "$(winpath "$work/run.bat")"

failures=0
for n in "${!files[@]}"; do
    for m in 0 1; do
        file="${files[$n]}"
        "$linux" ${modes[$m]} "$file" >"$work/linux.ppm" 2>"$work/linux.err"
        linux_status=$?
        base="$work/windows-$n-$m"
        windows_status="$(tr -d '\r ' <"$base.status" 2>/dev/null)"
        # Both print the reader's text with a line break; the C runtime on Windows adds \r.
        tr -d '\r' <"$base.err" >"$base.txt" 2>/dev/null
        if [ "$linux_status" != "$windows_status" ] || ! cmp -s "$work/linux.ppm" "$base.ppm" ||
            ! cmp -s "$work/linux.err" "$base.txt"; then
            echo "DIFFERS: bmpcat ${modes[$m]} $file (exit $linux_status on Linux, ${windows_status:-none} on Windows)"
            cmp "$work/linux.ppm" "$base.ppm" 2>&1 | head -1
            diff "$work/linux.err" "$base.txt" 2>&1 | head -4
            failures=$((failures + 1))
        fi
    done
done
echo "${#files[@]} files: $((2 * ${#files[@]} - failures)) of $((2 * ${#files[@]})) outputs the same on Windows as on Linux"
[ "$failures" -eq 0 ]
