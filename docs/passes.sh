#!/usr/bin/env bash
# docs/passes.sh [FRAMERATE_BINARY]: draws one frame of the demo pass by pass (lumivane_framerate
# --passes, under its own private Xvfb) and lays the five stages side by side in docs/passes.png.
# The binary is built with the benchmarks: cmake -DLUMIVANE_BENCH=ON, target lumivane_framerate.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
binary="$(realpath "${1:-$here/../build/bench/lumivane_framerate}")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$binary" --passes "$work" >/dev/null
cd "$work"
montage \
    -label '1. base pass: half-bright, lays the depth' 1-base.ppm \
    -label '2. stencil passes: red where the count is not 128' 2-stencil.ppm \
    -label '3. lit pass: full colour where it is 128' 3-lit.ppm \
    -label '4. specular pass, blended' 4-specular.ppm \
    -label '5. light marker and overlay' 5-frame.ppm \
    -tile 3x2 -geometry 400x300+6+6 -pointsize 15 -background '#202020' -fill '#e0e0e0' -depth 8 \
    "$here/passes.png"
echo "wrote $here/passes.png"
