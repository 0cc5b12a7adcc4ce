#!/usr/bin/env bash
# outputs_match.sh REFERENCE CORPUS EMULATOR... -- PROGRAM -- MODE...
# PROGRAM, built for another processor and run through EMULATOR (qemu-user),
# must write byte for byte what REFERENCE, the same program built for this
# machine, writes for every bitmap in CORPUS, in every MODE: the same standard
# output, the same words on standard error and the same exit status. A MODE is
# the programs' arguments as one string, @ standing for the bitmap's path.
set -uo pipefail

reference="$1"
corpus="$2"
shift 2
emulator=()
while [ "$1" != "--" ]; do
    emulator+=("$1")
    shift
done
program="$2"
shift 3
modes=("$@")

if [ ! -d "$corpus" ]; then
    echo "SKIP: no BMP Suite corpus at $corpus"
    exit 77
fi
if [ ! -x "$reference" ]; then
    echo "SKIP: no x86-64 build of $(basename "$program") at $reference (build the dev preset first; scripts/test does)"
    exit 77
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

files=()
while IFS= read -r -d '' file; do
    files+=("$file")
done < <(find "$corpus" -name '*.bmp' -type f -print0 | sort -z)
if [ ${#files[@]} -eq 0 ]; then
    echo "FAIL: no bitmaps under $corpus"
    exit 1
fi

# run OUT COMMAND...: the command's output, errors and status in OUT.*
run() {
    local out="$1"
    shift
    "$@" >"$out.out" 2>"$out.err"
    echo $? >"$out.status"
}

failures=0
for file in "${files[@]}"; do
    for mode in "${modes[@]}"; do
        args=()
        for word in $mode; do
            [ "$word" = @ ] && word="$file"
            args+=("$word")
        done
        run "$work/reference" "$reference" "${args[@]}"
        run "$work/program" "${emulator[@]}" "$program" "${args[@]}"
        if ! cmp -s "$work/reference.status" "$work/program.status" ||
            ! cmp -s "$work/reference.out" "$work/program.out" || ! cmp -s "$work/reference.err" "$work/program.err"; then
            echo "DIFFERS: $(basename "$program") ${mode//@/$file}" \
                "(exit $(cat "$work/reference.status") on x86-64, $(cat "$work/program.status") here)"
            cmp "$work/reference.out" "$work/program.out" 2>&1 | head -1
            diff "$work/reference.err" "$work/program.err" 2>&1 | head -4
            failures=$((failures + 1))
        fi
    done
done
total=$((${#files[@]} * ${#modes[@]}))
echo "${#files[@]} files, ${#modes[@]} modes: $((total - failures)) of $total outputs the same as on x86-64"
[ "$failures" -eq 0 ]
