# Shared by the scripts: where we are, and the Debian packages each part needs.
# shellcheck shell=bash

REPO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# The demo: its build (GL, GLU and GLUT alone) and, with no display, the private Xvfb and the
# screenshot of scripts/run. This is all scripts/run installs.
LUMIVANE_DEMO_PACKAGES=(
    cmake ninja-build g++
    freeglut3-dev libglu1-mesa-dev libgl1-mesa-dri
    xvfb xdotool x11-utils imagemagick
)
# The asset tool (LUMIVANE_TOOLS): models, images and the mend.
LUMIVANE_TOOL_PACKAGES=(
    libassimp-dev libstb-dev zlib1g-dev libseccomp-dev
    libopenvdb-dev libtbb-dev libboost-iostreams-dev libmeshoptimizer-dev
)
# The lab (LUMIVANE_LAB, which needs the tool's): its panel, its PNG encoder, its ray caster.
LUMIVANE_LAB_PACKAGES=(pkg-config libimgui-dev libstb-dev libembree-dev)
# The tests, benchmarks and fuzz targets, and what scripts/test runs them with.
LUMIVANE_TEST_PACKAGES=(
    clang libclang-rt-14-dev clang-tidy clang-format git pkg-config libstb-dev
    libx11-dev libgtest-dev libgmock-dev libbenchmark-dev libtinyobjloader-dev
    valgrind strace zzuf
    assimp-testmodels
)

missing_packages() {
    local pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || echo "$pkg"
    done
}

# ensure_packages PACKAGE...: installs what is missing when we are root; otherwise names the one
# command to run and stops.
ensure_packages() {
    local missing
    mapfile -t missing < <(missing_packages "$@" | sort -u)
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
