# Shared by scripts/run and scripts/test: package installs and the build.

set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# Packages that building needs; running and testing add their own. The open
# dialog's pane draws enhanced metafiles through libemf2svg and Qt SVG, and
# Windows metafiles through libwmf, which needs the URW fonts even for a picture
# without text.
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev fonts-dejavu-core
                qt6-svg-dev libemf2svg-dev libwmf-dev fonts-urw-base35 libxcb1-dev qt6-base-private-dev)

# Packages that making and checking the packages needs (scripts/package): the
# Windows cross compilers, Debian's packaging tools and its packages' checkers.
PACKAGE_PACKAGES=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix dpkg-dev file lintian appstream
                  desktop-file-utils)

# ensure_packages PKG...: installs those that are missing, with sudo when not root.
ensure_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
  fi
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# build PRESET: configures (once) and builds that preset.
build() {
  local preset="$1"
  cd "$ROOT"
  if [ ! -f "build/$preset/CMakeCache.txt" ]; then
    cmake --preset "$preset"
  fi
  cmake --build --preset "$preset" -j "$(nproc)"
}
