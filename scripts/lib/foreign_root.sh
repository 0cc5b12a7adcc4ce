#!/usr/bin/env bash
# foreign_root.sh ARCH ROOT PACKAGE...: Debian's packages of another architecture
# (arm64, i386), downloaded with apt-get and unpacked into the folder ROOT, never
# installed: dpkg and the system's own libraries don't see them. Their
# dependencies are not followed; name each package needed, those of no
# architecture (headers, data) as NAME:all.
#
# Once made, ROOT is kept and reused while the same packages are asked for. The
# first use adds ARCH to dpkg's architectures (root or sudo needed), so that
# apt-get knows its packages; nothing of that architecture is installed.
set -euo pipefail

arch="$1"
root="$2"
shift 2
wanted="$*"

if [ -f "$root/.packages" ] && [ "$(cat "$root/.packages")" = "$wanted" ]; then
    exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo -n)
fi
if ! dpkg --print-foreign-architectures | grep -qx "$arch" && [ "$(dpkg --print-architecture)" != "$arch" ]; then
    "${sudo[@]}" dpkg --add-architecture "$arch"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
fi

debs="$root.debs"
rm -rf "$root" "$debs"
mkdir -p "$debs"
names=()
for package in "$@"; do
    case "$package" in
    *:*) names+=("$package") ;;
    *) names+=("$package:$arch") ;;
    esac
done
# An old package list names versions the mirror no longer has: refresh it once.
if ! (cd "$debs" && apt-get download -qq "${names[@]}" 2>/dev/null); then
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    (cd "$debs" && apt-get download -qq "${names[@]}")
fi
for deb in "$debs"/*.deb; do
    dpkg-deb -x "$deb" "$root"
done
rm -rf "$debs"
echo "$wanted" >"$root/.packages"
