#!/usr/bin/env bash
# The Debian package installed and used as a user would: apt-get install of
# build/packages' .deb, then the installed /usr/bin/quillmere through the
# real-window end-to-end steps and the open dialog's metafile preview (drawn by
# the installed helper), and the installed quillmere-convert on the fixtures
# with its --version and manual page. Then the package is purged, and no file
# it brought may be left.
# The package is removed on every way out: by this script's own exit, and, should
# the script be killed outright, by a guard process that outlives it. It skips
# itself (77) where it may not install packages, when there is no package
# (scripts/package makes it), and when a quillmere is already installed, which
# is not this test's to touch.
# Usage: deb_install_test.sh PACKAGES_DIR VERSION BMPCAT SCREEN_CHECK METAFILE_MAKE SEEDS_DIR
set -euo pipefail

packages="$1"
version="$2"
bmpcat="$3"
screen_check="$4"
metafile_make="$5"
seeds="$6"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
deb="$packages/quillmere_${version}_amd64.deb"
# apt-get takes a package file only by a path it can't mistake for a name.
[[ "$deb" = /* ]] || deb="$PWD/$deb"

skip() {
    echo "SKIP: $*"
    exit 77
}
fail() {
    echo "FAIL: $*"
    exit 1
}

[ -f "$deb" ] || skip "no $(basename "$deb") in $packages: scripts/package makes it"
command -v apt-get >/dev/null && command -v dpkg-query >/dev/null || skip "no apt-get here"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
    sudo -n true 2>/dev/null || skip "installing a package needs root or sudo without a password"
    as_root=(sudo -n)
fi
apt_get() {
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -y -q "$@"
}

# One such test at a time on the machine: another one's package is not
# a user's. The guard below holds the lock until the package is gone.
lock=/tmp/quillmere-deb-install-test.lock
[ -e "$lock" ] || (umask 0 && : >"$lock")
exec 9<"$lock"
flock -w 600 9 || fail "another install test held the lock for 10 minutes"

installed() { [ "$(dpkg-query -W -f='${db:Status-Status}' quillmere 2>/dev/null)" = installed ]; }
known_to_dpkg() { dpkg-query -W quillmere >/dev/null 2>&1 && [ "$(dpkg-query -W -f='${db:Status-Status}' quillmere)" != not-installed ]; }

# The package's files, directories left out: none may be there before the
# install, and none after the purge.
mapfile -t files < <(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./|/|')
[ "${#files[@]}" -gt 0 ] || fail "$(basename "$deb") holds no files"
known_to_dpkg && skip "a quillmere package is already installed: this test leaves it alone"
for file in "${files[@]}"; do
    [ -e "$file" ] && skip "$file is already there, installed some other way: this test leaves it alone"
done

# From here on the package is ours, and goes on every way out.
remove_package() {
    if known_to_dpkg; then
        apt_get purge quillmere >/dev/null 2>&1 || "${as_root[@]}" dpkg --purge quillmere >/dev/null 2>&1 || true
    fi
}
test_pid=$$
# Should this script be killed, the guard, no child of its, still removes the package.
setsid -f bash -c '
    while kill -0 "$1" 2>/dev/null; do sleep 0.5; done
    shift
    if dpkg-query -W -f="\${db:Status-Status}" quillmere 2>/dev/null | grep -qv not-installed; then
        "$@" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -y -q purge quillmere
    fi' guard "$test_pid" "${as_root[@]}" </dev/null >/dev/null 2>&1 9>&9
trap 'remove_package' EXIT

apt_get install "$deb" >"${TMPDIR:-/tmp}/quillmere-apt.$$.log" 2>&1 ||
    { cat "${TMPDIR:-/tmp}/quillmere-apt.$$.log"; rm -f "${TMPDIR:-/tmp}/quillmere-apt.$$.log"; fail "apt-get install $(basename "$deb") failed"; }
rm -f "${TMPDIR:-/tmp}/quillmere-apt.$$.log"
installed || fail "apt-get install left quillmere not installed"
[ "$(dpkg-query -W -f='${Version}' quillmere)" = "$version" ] || fail "the installed package's version is not $version"
for file in "${files[@]}"; do
    [ -e "$file" ] || fail "the package installed no $file"
done
echo "ok: apt-get installs quillmere $version with its ${#files[@]} files"

# The converter as a build script finds it: on the PATH, with its manual page.
[ "$(command -v quillmere-convert)" = /usr/bin/quillmere-convert ] || fail "quillmere-convert is not /usr/bin's"
[ "$(quillmere-convert --version)" = "quillmere-convert $version" ] || fail "quillmere-convert --version doesn't say $version"
for page in quillmere quillmere-convert; do
    MANPAGER=cat MANWIDTH=80 man "$page" 2>/dev/null | grep -q "Quillmere $version" ||
        fail "man $page shows no manual page of version $version"
done
echo "ok: quillmere-convert --version and both manual pages say $version"

# step WHAT SCRIPT ARGS...: one of the build's own tests, run on the installed
# programs; its skip (a tool missing) is this test's skip.
step() {
    local what="$1" status=0
    shift
    echo "== $what"
    # Nothing it leaves running may hold the lock.
    bash "$@" 9>&- || status=$?
    [ "$status" -eq 77 ] && skip "$what: skipped"
    [ "$status" -eq 0 ] || fail "$what"
}
step "the installed converter" "$here/../app/convert_test.sh" /usr/bin/quillmere-convert "$bmpcat" "$seeds"
step "the installed program's end-to-end steps" "$here/../app/end_to_end_test.sh" /usr/bin/quillmere "$bmpcat" "$screen_check"
# Its metafile previews come from the installed helper only: a package's
# program doesn't look in the folder it was built in.
step "the installed program's metafile preview" "$here/../classlib/qt/dialog_screen_test.sh" /usr/bin/quillmere "$metafile_make"

trap - EXIT
apt_get purge quillmere >/dev/null || fail "apt-get purge quillmere failed"
known_to_dpkg && fail "quillmere is still known to dpkg after the purge"
left=()
for file in "${files[@]}"; do
    [ -e "$file" ] && left+=("$file")
done
for folder in /usr/libexec/quillmere /usr/share/doc/quillmere; do
    [ -e "$folder" ] && left+=("$folder")
done
[ "${#left[@]}" -eq 0 ] || fail "the purge left ${left[*]}"
echo "ok: apt-get purge quillmere leaves none of its files"
