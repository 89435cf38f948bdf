#!/usr/bin/env bash
# How far the tunnel is from its truth: for each scene, its first frame at 960x540 with 4 samples
# against the same frame rendered at 4x the width and height (4 samples too) and scaled down with
# an area filter. Prints the mean difference per channel (0-255) over the centre 240x240 and over
# the whole frame, and keeps the centres as PNGs for looking at.
#   bash bench/hairline_truth.sh [OUT_DIR] [SCENE...]     # scenes 13 and 16 to 20 by default
# Needs a build and ffmpeg; runs under its own Xvfb when there is no display.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
EXE=$(cd "$BUILD" && pwd)/aurelune
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 3840x2160x24" bash "$0" "$@"
fi
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
OUT=${1:-hairline-truth}
shift || true
SCENES=("$@")
[ ${#SCENES[@]} -eq 0 ] && SCENES=(13 16 17 18 19 20)
mkdir -p "$OUT"
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
W=960 H=540 C=240

centre() {   # image, out.png, scale filter or "" -> the centre CxC as raw RGB beside the PNG
  local filter=()
  [ -n "$3" ] && filter=(-vf "scale=${W}:${H}:flags=area,crop=${C}:${C}") || filter=(-vf "crop=${C}:${C}")
  ffmpeg -v error -y -i "$1" "${filter[@]}" "$2"
  ffmpeg -v error -y -i "$2" -f rawvideo -pix_fmt rgb24 "$2.rgb"
}

printf "%-6s %s\n" scene "mean |frame - truth| per channel: centre ${C}x${C}, whole frame"
for scene in "${SCENES[@]}"; do
  rm -rf "$TMP/n" "$TMP/t"
  mkdir -p "$TMP/n" "$TMP/t"
  "$EXE" -x $W -y $H -a 4 --scene "$scene" --frames 1 --capture "$TMP/n/" > /dev/null
  "$EXE" -x $((W * 4)) -y $((H * 4)) -a 4 --scene "$scene" --frames 1 --capture "$TMP/t/" > /dev/null
  centre "$TMP/n/frame_000000.png" "$OUT/scene${scene}_frame.png" ""
  centre "$TMP/t/frame_000000.png" "$OUT/scene${scene}_truth.png" area
  ffmpeg -v error -y -i "$TMP/n/frame_000000.png" -f rawvideo -pix_fmt rgb24 "$TMP/whole_frame.rgb"
  ffmpeg -v error -y -i "$TMP/t/frame_000000.png" -vf "scale=${W}:${H}:flags=area" -f rawvideo -pix_fmt rgb24 \
    "$TMP/whole_truth.rgb"
  python3 - "$OUT/scene${scene}_frame.png.rgb" "$OUT/scene${scene}_truth.png.rgb" "$TMP/whole_frame.rgb" \
    "$TMP/whole_truth.rgb" "$scene" <<'PY'
import sys
def mean_difference(frame, truth):
    a = open(frame, "rb").read()
    b = open(truth, "rb").read()
    assert len(a) == len(b) and a, "the two differ in size"
    return sum(abs(x - y) for x, y in zip(a, b)) / len(a)
print("%-6s %.1f %.1f" % (sys.argv[5], mean_difference(sys.argv[1], sys.argv[2]),
                          mean_difference(sys.argv[3], sys.argv[4])))
PY
  rm -f "$OUT/scene${scene}_frame.png.rgb" "$OUT/scene${scene}_truth.png.rgb"
done
