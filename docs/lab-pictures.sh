#!/usr/bin/env bash
# docs/lab-pictures.sh [LAB_BINARY]: the README's pictures of the lab, each made by the lab's own
# --screenshot on the fixed clock (so every run draws them alike) from the repo root, under a
# private Xvfb; the views and the methods are laid side by side in docs/lab-views.png and
# docs/lab-methods.png, the two ways of comparing methods in docs/lab-compare-views.png. The panel
# lies beside the scene, outside what --screenshot saves: its picture, docs/lab-panel.png, is the
# whole window read from the X server, three seconds in.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
binary="$(realpath "${1:-$here/../build/lumivane-lab}")"
work="$(mktemp -d)"

displayfile="$(mktemp)"
Xvfb -displayfd 1 -screen 0 1600x900x24 -nolisten tcp >"$displayfile" 2>/dev/null &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work" "$displayfile"' EXIT
for _ in $(seq 100); do [ -s "$displayfile" ] && break; sleep 0.1; done
[ -s "$displayfile" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$displayfile")"
cd "$here/.."

shot() {  # shot NAME [LAB OPTIONS...]: frame 60, 50 ms a clock reading (three seconds in)
    local name="$1"
    shift
    "$binary" --fixed-clock 0.05 --frames 60 --screenshot "$work/$name.png" "$@" >/dev/null
}

# The window as it stands after three seconds of motion, paused there.
"$binary" --fixed-clock 0.05 --method silhouette >/dev/null &
lab=$!
window="$(xdotool search --sync --name '^Lumivane lab$' | head -n1)"
sleep 3
xdotool windowfocus --sync "$window" key space
sleep 1
import -window "$window" -depth 8 "$here/lab-panel.png"
xdotool windowfocus --sync "$window" key Escape
wait "$lab"

for view in frame volumes stencil base lit specular; do shot "view-$view" --hide-panel --view "$view"; done
montage \
    -label 'frame: as the demo draws it' "$work/view-frame.png" \
    -label 'volumes: one colour per caster' "$work/view-volumes.png" \
    -label 'stencil: grey 128, warm inside a volume' "$work/view-stencil.png" \
    -label 'base pass alone' "$work/view-base.png" \
    -label 'lit pass alone' "$work/view-lit.png" \
    -label 'specular pass alone' "$work/view-specular.png" \
    -tile 3x2 -geometry 400x300+6+6 -font DejaVu-Sans -pointsize 15 -background '#202020' -fill '#e0e0e0' -depth 8 \
    "$here/lab-views.png"

shot demo --method demo --view volumes
shot silhouette --method silhouette --view volumes
shot depth-fail --method depth-fail --view volumes
shot zpass-inside --hide-panel --method silhouette --eye-inside --view stencil
shot zpass-inside-truth --hide-panel --method silhouette --eye-inside --truth
shot depthfail-inside-truth --hide-panel --method depth-fail --eye-inside --truth
montage \
    -label 'demo: walls on every lit edge' "$work/demo.png" \
    -label 'silhouette z-pass: far fewer walls' "$work/silhouette.png" \
    -label 'depth-fail: caps, far plane at infinity' "$work/depth-fail.png" \
    -label 'eye inside a volume: z-pass counts low (blue)' "$work/zpass-inside.png" \
    -label 'z-pass there: truth check all magenta' "$work/zpass-inside-truth.png" \
    -label 'depth-fail there: truth check agrees' "$work/depthfail-inside-truth.png" \
    -tile 3x2 -geometry 400x300+6+6 -font DejaVu-Sans -pointsize 15 -background '#202020' -fill '#e0e0e0' -depth 8 \
    "$here/lab-methods.png"
shot split-hard --hide-panel --method silhouette --view split
shot split-soft --hide-panel --method pcss --view split --split-with ray-soft --light-size 1.5
shot error-acne --hide-panel --method shadow-map --view error --bias 0 --slope-bias 0
shot error-soft --hide-panel --method pcss --view error --light-size 1.5
montage \
    -label 'split: silhouette | ray-traced (the default)' "$work/split-hard.png" \
    -label 'split: pcss | ray-soft, light side 1.5' "$work/split-soft.png" \
    -label 'error: shadow map without bias, acne red' "$work/error-acne.png" \
    -label 'error: pcss against the soft truth, as heat' "$work/error-soft.png" \
    -tile 2x2 -geometry 400x300+6+6 -font DejaVu-Sans -pointsize 15 -background '#202020' -fill '#e0e0e0' -depth 8 \
    "$here/lab-compare-views.png"
echo "wrote $here/lab-panel.png, $here/lab-views.png, $here/lab-methods.png, $here/lab-compare-views.png"
