#!/usr/bin/env bash
# How the figure's stone reads in one frame of the show, at 960x540 with 4 samples. The frame is
# drawn three times: as it is, with the stone's grain taken out of its texture (each column of
# stone.png made its median), and without the figure. Printed:
#   - the figure's brightness spread: its luminance from the 10th to the 90th percentile (a figure
#     that shows its form spreads wide);
#   - the grain's swing: how much the grain changes each figure pixel (the 5th and 95th
#     percentiles of the first frame minus the second), in levels;
#   - the grain's scales: that change against the mean of it within 2, 5 and 12 pixels (the
#     median of the difference): grain at every scale leaves some at each;
#   - its direction: the mean squared change of the grain 3 pixels along x, y and the two
#     diagonals, the largest over the smallest (near 1: no direction; stripes give far more).
#   bash bench/stone_grain.sh [FRAME] [OUT_DIR]     # show frame 721 by default
# Needs a build and ffmpeg; runs under its own Xvfb when there is no display. Keeps the frames.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
EXE=$(cd "$BUILD" && pwd)/aurelune
ASSETS=$(cd "$BUILD" && pwd)/assets
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x720x24" bash "$0" "$@"
fi
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
FRAME=${1:-721}
OUT=${2:-stone-grain}
mkdir -p "$OUT"
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

# The stone without its grain: every column of the texture its median down the rows.
read -r width height < <(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 "$ASSETS/stone.png" | tr ',' ' ')
ffmpeg -v error -y -i "$ASSETS/stone.png" -f rawvideo -pix_fmt rgb24 "$TMP/stone.rgb"
python3 - "$TMP/stone.rgb" "$TMP/flat.rgb" "$width" "$height" <<'PY'
import sys
data, (w, h) = open(sys.argv[1], "rb").read(), map(int, sys.argv[3:5])
out = bytearray(len(data))
for x in range(w):
    for c in range(3):
        column = sorted(data[(y * w + x) * 3 + c] for y in range(h))
        for y in range(h):
            out[(y * w + x) * 3 + c] = column[h // 2]
open(sys.argv[2], "wb").write(out)
PY
ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s "${width}x${height}" -i "$TMP/flat.rgb" "$TMP/flat_stone.png"

"$EXE" --export-show "$TMP/show.lua" > /dev/null
grep -q '^  scene:add(buddha)$' "$TMP/show.lua"
grep -q 'path.join(_asset_dir, "stone.png")' "$TMP/show.lua"
sed 's/^  scene:add(buddha)$/  -- the figure left out/' "$TMP/show.lua" > "$TMP/without.lua"
sed "s|path.join(_asset_dir, \"stone.png\")|\"$TMP/flat_stone.png\"|" "$TMP/show.lua" > "$TMP/flat.lua"
name=$(printf "frame_%06d.png" "$FRAME")
for run in with flat without; do
  mkdir -p "$TMP/$run"
  script=()
  [ "$run" != with ] && script=(-s "$TMP/$run.lua")
  "$EXE" -x 960 -y 540 -a 4 --frames $((FRAME + 1)) --capture "$TMP/$run/" "${script[@]}" > /dev/null
  cp "$TMP/$run/$name" "$OUT/${run}_$name"
  ffmpeg -v error -y -i "$TMP/$run/$name" -f rawvideo -pix_fmt rgb24 "$TMP/$run.rgb"
done
python3 - "$TMP/with.rgb" "$TMP/flat.rgb" "$TMP/without.rgb" "$FRAME" <<'PY'
import sys
W, H = 960, 540
frames = [open(path, "rb").read() for path in sys.argv[1:4]]
assert all(len(f) == W * H * 3 for f in frames), "expected 960x540 frames"
with_grain, flat, without = frames
lum = lambda f, i: 0.2126 * f[i] + 0.7152 * f[i + 1] + 0.0722 * f[i + 2]
figure, grain = [], {}
for k in range(W * H):
    i = 3 * k
    if with_grain[i:i + 3] != without[i:i + 3]:
        figure.append(lum(with_grain, i))
        grain[k] = lum(with_grain, i) - lum(flat, i)
assert figure, "the figure is not in the frame"
pct = lambda values, q: values[min(len(values) - 1, int(q * len(values)))]
figure.sort()
changes = sorted(grain.values())
print("frame %s: %d figure pixels; brightness p10 %.0f, p90 %.0f: spread %.0f levels"
      % (sys.argv[4], len(figure), pct(figure, 0.1), pct(figure, 0.9), pct(figure, 0.9) - pct(figure, 0.1)))
print("  grain swing: p5 %+.1f, p95 %+.1f levels" % (pct(changes, 0.05), pct(changes, 0.95)))
scales = []
for r in (2, 5, 12):
    left = []
    for k, g in grain.items():
        x, y = k % W, k // W
        if x % 3 or y % 3:   # every ninth pixel is plenty
            continue
        around = [grain.get((y + dy) * W + x + dx) for dy in range(-r, r + 1, max(1, r // 3))
                  for dx in range(-r, r + 1, max(1, r // 3))]
        if None in around:
            continue
        left.append(abs(g - sum(around) / len(around)))
    left.sort()
    scales.append("%d px %.1f" % (r, pct(left, 0.5)) if left else "%d px -" % r)
print("  grain left against its mean within: " + ", ".join(scales) + " levels (medians)")
moves = []
for dx, dy in ((3, 0), (0, 3), (2, 2), (2, -2)):
    total = pairs = 0
    for k, g in grain.items():
        other = grain.get(k + dy * W + dx)
        if other is not None:
            total += (g - other) ** 2
            pairs += 1
    moves.append(total / max(pairs, 1))
if min(moves) > 0:
    print("  direction: %.2f (x %.1f, y %.1f, diagonals %.1f and %.1f)" % (max(moves) / min(moves), *moves))
PY
