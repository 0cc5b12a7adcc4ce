#!/usr/bin/env bash
# outputs_match.sh REFERENCE CORPUS EMULATOR... -- PROGRAM -- MODE...
# PROGRAM, built for another system or processor and run through EMULATOR
# (cmake/wine-run.sh for Windows, qemu-user for other processors), must write
# byte for byte what REFERENCE, the same program built for x86-64 Linux, writes
# for every bitmap in CORPUS, in every MODE: the same standard output, the same
# words on standard error and the same exit status. A MODE is the programs'
# arguments as one string, @ standing for the bitmap's path. Every program runs
# in CORPUS and is given paths from there, so that a message naming the file is
# the same on every system.
set -uo pipefail

reference="$1"
corpus="$2"
shift 2
emulator=()
while [ "$1" != "--" ]; do
    emulator+=("$1")
    shift
done
program="$(realpath "$2")"
shift 3
modes=("$@")
name="$(basename "$program")"

if [ ! -d "$corpus" ]; then
    echo "SKIP: no BMP Suite corpus at $corpus"
    exit 77
fi
if [ ! -x "$reference" ]; then
    echo "SKIP: no x86-64 Linux build of $name at $reference (build the dev preset first; scripts/test does)"
    exit 77
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

reference="$(realpath "$reference")"
corpus="$(realpath "$corpus")"
files=()
while IFS= read -r -d '' file; do
    files+=("${file#./}")
done < <(cd "$corpus" && find . -name '*.bmp' -type f -print0 | sort -z)
if [ ${#files[@]} -eq 0 ]; then
    echo "FAIL: no bitmaps under $corpus"
    exit 1
fi

# arguments FILE MODE: the mode's words, @ replaced by FILE, one a line.
arguments() {
    local word
    for word in $2; do
        [ "$word" = @ ] && word="$1"
        printf '%s\n' "$word"
    done
}

# Wine shows the Linux root as drive Z:.
winpath() {
    printf 'Z:%s' "${1//\//\\}"
}

# Each case's output, errors and status go to $work/program-N-M.{out,err,status}.
case "$(basename "${emulator[0]}")" in
wine-run.sh)
    # One batch file runs every case in a single Wine session: starting Wine once
    # per case would cost far more than the cases themselves.
    {
        printf '@echo off\r\ncd /d "%s"\r\n' "$(winpath "$corpus")"
        for n in "${!files[@]}"; do
            for m in "${!modes[@]}"; do
                out="$(winpath "$work/program-$n-$m")"
                run="\"$(winpath "$program")\""
                while IFS= read -r word; do
                    run+=" \"$word\""
                done < <(arguments "${files[$n]}" "${modes[$m]}")
                run+=" >\"$out.out\" 2>\"$out.err\""
                # Under load Wine's cmd now and then fails to start a program at all
                # (status 9009, "Can't recognize ..."); the programs' own are 0 to 2.
                printf '%s\r\nif errorlevel 9009 %s\r\nif errorlevel 9009 %s\r\n' "$run" "$run" "$run"
                printf 'echo %%errorlevel%% >"%s.status"\r\n' "$out"
            done
        done
    } >"$work/run.bat"
    "${emulator[@]}" cmd /c "$(winpath "$work/run.bat")"
    for n in "${!files[@]}"; do
        for m in "${!modes[@]}"; do
            base="$work/program-$n-$m"
            # The C runtime on Windows ends a line of text with \r\n.
            tr -d '\r' <"$base.err" >"$base.text" 2>/dev/null && mv "$base.text" "$base.err"
            tr -d '\r ' <"$base.status" >"$base.text" 2>/dev/null && mv "$base.text" "$base.status"
        done
    done
    ;;
*)
    for n in "${!files[@]}"; do
        for m in "${!modes[@]}"; do
            mapfile -t args < <(arguments "${files[$n]}" "${modes[$m]}")
            base="$work/program-$n-$m"
            (cd "$corpus" && exec "${emulator[@]}" "$program" "${args[@]}") >"$base.out" 2>"$base.err"
            echo $? >"$base.status"
        done
    done
    ;;
esac

failures=0
for n in "${!files[@]}"; do
    for m in "${!modes[@]}"; do
        mapfile -t args < <(arguments "${files[$n]}" "${modes[$m]}")
        (cd "$corpus" && exec "$reference" "${args[@]}") >"$work/reference.out" 2>"$work/reference.err"
        echo $? >"$work/reference.status"
        base="$work/program-$n-$m"
        if ! cmp -s "$work/reference.status" "$base.status" || ! cmp -s "$work/reference.out" "$base.out" ||
            ! cmp -s "$work/reference.err" "$base.err"; then
            echo "DIFFERS: $name ${args[*]} (exit $(cat "$work/reference.status") on x86-64 Linux," \
                "$(cat "$base.status" 2>/dev/null || echo none) here)"
            cmp "$work/reference.out" "$base.out" 2>&1 | head -1
            diff "$work/reference.err" "$base.err" 2>&1 | head -4
            failures=$((failures + 1))
        fi
    done
done
total=$((${#files[@]} * ${#modes[@]}))
echo "${#files[@]} files, ${#modes[@]} modes: $((total - failures)) of $total outputs the same as on x86-64 Linux"
[ "$failures" -eq 0 ]
