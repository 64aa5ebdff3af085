# Shared by scripts/run and scripts/test: where we are, and the Debian packages we need.
# shellcheck shell=bash

REPO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Everything a build, the tests, the benchmarks and the fuzz targets need on a fresh Debian machine.
LUMIVANE_PACKAGES=(
    cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
    freeglut3-dev libglu1-mesa-dev libgl1-mesa-dri libx11-dev
    libgtest-dev libgmock-dev libbenchmark-dev libtinyobjloader-dev libstb-dev libimgui-dev libassimp-dev
    xvfb xauth xdotool x11-utils imagemagick valgrind strace
    zlib1g-dev
    libopenvdb-dev libtbb-dev libmeshoptimizer-dev libboost-iostreams-dev
    libembree-dev
    clang-tidy
)

missing_packages() {
    local pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || echo "$pkg"
    done
}

# Installs what is missing when we are root; otherwise names the one command to run and stops.
ensure_packages() {
    local missing
    mapfile -t missing < <(missing_packages "${LUMIVANE_PACKAGES[@]}")
    [ "${#missing[@]}" -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages. Run this once, then try again:" >&2
        echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing: ${missing[*]}"
    # A fresh machine has no package lists yet; a stale list can name versions long gone.
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

build_jobs() { nproc 2>/dev/null || echo 2; }
