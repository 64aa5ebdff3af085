#!/usr/bin/env bash
# docs/families.sh [LAB_BINARY]: the README's "Shadow families compared", made by the lab's own
# --compare from the repo root under a private Xvfb: the tables (docs/families-shipped.md and
# docs/families-sphere.md, with CSV beside them) and the pictures of every method with its error,
# for the shipped scene and for a closed sphere of 65 024 triangles in place of both cubes.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
binary="$(realpath "${1:-$here/../build/lumivane-lab}")"
work="$(mktemp -d)"

displayfile="$(mktemp)"
Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp >"$displayfile" 2>/dev/null &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work" "$displayfile"' EXIT
for _ in $(seq 100); do [ -s "$displayfile" ] && break; sleep 0.1; done
[ -s "$displayfile" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$displayfile")"
cd "$here/.."

# A sphere of radius 1 about the origin: 128 rings of 256 quads, fans at the poles, outward winding.
awk 'BEGIN {
    rings = 128; slices = 256; pi = 3.14159265358979
    print "v 0 1 0"
    for (r = 1; r < rings; r++) {
        t = pi * r / rings
        for (s = 0; s < slices; s++) {
            p = 2 * pi * s / slices
            printf "v %.6f %.6f %.6f\n", sin(t) * cos(p), cos(t), -sin(t) * sin(p)
        }
    }
    print "v 0 -1 0"
    south = 2 + (rings - 1) * slices
    for (s = 0; s < slices; s++) printf "f 1 %d %d\n", 2 + s, 2 + (s + 1) % slices
    for (r = 0; r < rings - 2; r++)
        for (s = 0; s < slices; s++) {
            a = 2 + r * slices + s; b = 2 + r * slices + (s + 1) % slices
            printf "f %d %d %d\nf %d %d %d\n", a, a + slices, b + slices, a, b + slices, b
        }
    last = 2 + (rings - 2) * slices
    for (s = 0; s < slices; s++) printf "f %d %d %d\n", last + s, south, last + (s + 1) % slices
}' >"$work/sphere.obj"

compare() {  # compare NAME [LAB OPTIONS...]: 30 frames of each method, the 31st judged
    local name="$1"
    shift
    mkdir -p "$work/$name"
    "$binary" --compare --frames 30 --light-size 1.5 --compare-csv "$here/families-$name.csv" \
        --compare-pictures "$work/$name" "$@" | sed -n '/^Light side/,$p' >"$here/families-$name.md"
}
compare shipped
compare sphere --cube "$work/sphere.obj"

for name in shipped sphere; do
    p="$work/$name/compare"
    montage \
        -label 'demo volumes' "$p-demo.png" -label 'shadow map 2048' "$p-shadow-map.png" \
        -label 'ray traced' "$p-ray-traced.png" -label 'jittered volumes, N 16' "$p-jittered.png" \
        -label 'PCSS' "$p-pcss.png" -label 'ray traced, K 16' "$p-ray-soft.png" \
        -label 'demo: wrong pixels' "$p-demo-error.png" -label 'shadow map: wrong pixels' "$p-shadow-map-error.png" \
        -label 'ray traced: wrong pixels' "$p-ray-traced-error.png" -label 'jittered: error of the fraction' "$p-jittered-error.png" \
        -label 'PCSS: error of the fraction' "$p-pcss-error.png" -label 'K 16: error of the fraction' "$p-ray-soft-error.png" \
        -tile 3x4 -geometry 400x300+6+6 -font DejaVu-Sans -pointsize 15 -background '#202020' -fill '#e0e0e0' -depth 8 \
        "$here/families-$name.png"
done
echo "wrote $here/families-shipped.{md,csv,png} and $here/families-sphere.{md,csv,png}"
