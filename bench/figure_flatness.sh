#!/usr/bin/env bash
# How flat the figure looks in one frame of the show: the frame is rendered with and without the
# model, the pixels that differ are the figure's, and the share of them within two levels (in
# every channel) of one colour is printed. A figure lit only by the ambient light and shaded by
# nothing else is one colour; one that shows its form is not.
#   bash bench/figure_flatness.sh [FRAME] [OUT_DIR]     # show frame 720 by default
# Needs a build and ffmpeg; runs under its own Xvfb when there is no display.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
EXE=$(cd "$BUILD" && pwd)/aurelune
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x720x24" bash "$0" "$@"
fi
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
FRAME=${1:-720}
OUT=${2:-figure-flatness}
mkdir -p "$OUT"
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

"$EXE" --export-show "$TMP/show.lua" > /dev/null
grep -q '^  scene:add(buddha)$' "$TMP/show.lua"
sed 's/^  scene:add(buddha)$/  -- the figure left out/' "$TMP/show.lua" > "$TMP/without.lua"
name=$(printf "frame_%06d.png" "$FRAME")
for run in with without; do
  mkdir -p "$TMP/$run"
  script=()
  [ "$run" = without ] && script=(-s "$TMP/without.lua")
  "$EXE" -x 960 -y 540 -a 4 --frames $((FRAME + 1)) --capture "$TMP/$run/" "${script[@]}" > /dev/null
  cp "$TMP/$run/$name" "$OUT/${run}_$name"
  ffmpeg -v error -y -i "$TMP/$run/$name" -f rawvideo -pix_fmt rgb24 "$TMP/$run.rgb"
done
python3 - "$TMP/with.rgb" "$TMP/without.rgb" "$FRAME" <<'PY'
import sys
from collections import Counter
a = open(sys.argv[1], "rb").read()
b = open(sys.argv[2], "rb").read()
assert len(a) == len(b) and a
colours = Counter(tuple(a[i:i + 3]) for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])
figure = sum(colours.values())
assert figure, "the figure is not in the frame"
best, best_colour = 0, None
for c in colours:
    n = sum(colours.get((c[0] + dr, c[1] + dg, c[2] + db), 0)
            for dr in range(-2, 3) for dg in range(-2, 3) for db in range(-2, 3))
    if n > best:
        best, best_colour = n, c
print("frame %s: %d figure pixels, %.1f%% within two levels of %s" % (sys.argv[3], figure, 100.0 * best / figure, best_colour))
PY
