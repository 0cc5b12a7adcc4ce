# Sourced by scripts/test: 32-bit Wine for the 32-bit Windows programs, from
# Debian's i386 packages unpacked into a folder of the build tree rather than
# installed (installing wine32 would break the system's wine for 64-bit
# programs).

# The packages of the private root: Wine's 32-bit half, and the 32-bit libraries
# its X11 driver links (libX11, libXext and theirs) and those it loads for
# drawing and text (XRender, FreeType, Fontconfig), so that windows open and
# show their text as under 64-bit Wine; with libc6-i386, each one's libraries
# find all they link.
WINE32_PACKAGES=(wine32 libwine
                 libx11-6 libxext6 libxcb1 libxau6 libxdmcp6 libbsd0 libmd0 libxrender1
                 libfreetype6 libpng16-16 zlib1g libbrotli1 libfontconfig1 libexpat1)

# runs_32bit_programs: true when this machine's kernel runs a static 32-bit x86
# program itself (its IA32 emulation is on); some refuse with "Exec format error".
runs_32bit_programs() {
    local probe="$ROOT/build/probe-i386"
    mkdir -p "$ROOT/build"
    printf 'int main(void) { return 0; }\n' | i686-linux-gnu-gcc -static -x c - -o "$probe" 2>/dev/null &&
        "$probe" 2>/dev/null
}

# builtin_dll MINGW_DLL OUT: the DLL as Wine takes it for one of its own, as
# libwine's install script makes zlib1.dll: "Wine builtin DLL" and 16 zero bytes
# in place of bytes 65 to 96 of its DOS stub.
builtin_dll() {
    local in="$1" out="$2"
    {
        head -c 64 "$in"
        printf 'Wine builtin DLL'
        head -c 16 /dev/zero
        tail -c +97 "$in"
    } >"$out"
}

# setup_wine32 DIR: the private root in DIR/root (kept between runs) and, in
# DIR/bin, wine, wineboot and wineserver for it, to put first on PATH. Prints
# what failed and returns non-zero when it can't be made to run a program.
setup_wine32() {
    local dir="$1"
    local root="$dir/root"
    ensure_packages libc6-i386 libz-mingw-w64 || return 1
    bash "$ROOT/scripts/lib/foreign_root.sh" i386 "$root" "${WINE32_PACKAGES[@]}" || {
        echo "could not download and unpack Debian's i386 ${WINE32_PACKAGES[*]}"
        return 1
    }
    local arch
    for arch in i686:i386 x86_64:x86_64; do
        local dll="/usr/${arch%%:*}-w64-mingw32/lib/zlib1.dll"
        local wine_dir="$root/usr/lib/i386-linux-gnu/wine/${arch##*:}-windows"
        [ -f "$dll" ] && [ -d "$wine_dir" ] || {
            echo "no $dll or no $wine_dir"
            return 1
        }
        builtin_dll "$dll" "$wine_dir/zlib1.dll"
    done

    mkdir -p "$dir/bin"
    # Debian's 64-bit wineserver serves 32-bit programs too; it is never started
    # persistent (-p), as a run hung for 10 minutes waiting on one.
    cat >"$dir/bin/wine" <<EOF
#!/bin/sh
export WINELOADER="$root/usr/lib/wine/wine" WINESERVER=/usr/lib/wine/wineserver64 WINEARCH=win32
export LD_LIBRARY_PATH="$root/usr/lib/i386-linux-gnu:$root/lib/i386-linux-gnu\${LD_LIBRARY_PATH:+:\$LD_LIBRARY_PATH}"
export WINEDLLOVERRIDES="winemenubuilder.exe=d\${WINEDLLOVERRIDES:+;\$WINEDLLOVERRIDES}"
exec "\$WINELOADER" "\$@"
EOF
    printf '#!/bin/sh\nexec "%s/wine" wineboot "$@"\n' "$dir/bin" >"$dir/bin/wineboot"
    printf '#!/bin/sh\nexec /usr/lib/wine/wineserver64 "$@"\n' >"$dir/bin/wineserver"
    chmod +x "$dir/bin/wine" "$dir/bin/wineboot" "$dir/bin/wineserver"

    # What the suite does first: make a prefix and run a program in it.
    local prefix="$dir/check-prefix" said
    rm -rf "$prefix"
    said="$(WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" PATH="$dir/bin:$PATH" \
        timeout 300 sh -c 'wineboot -i >/dev/null 2>&1 && wine cmd /c echo 32-bit Wine runs 2>&1; wineserver -k 2>/dev/null' |
        tr -d '\r')"
    rm -rf "$prefix"
    [ "$said" = "32-bit Wine runs" ] || {
        echo "the private 32-bit Wine did not run a program${said:+ (it said: $said)}"
        return 1
    }
}
