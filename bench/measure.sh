#!/usr/bin/env bash
# Whole-process measurements of the show against their floors, printed as one table:
#   bash bench/measure.sh            # start-up, frame time per scene, culling, capture rate, memory, binding
#   bash bench/measure.sh --whole    # also the whole show: capture at 960x540 and peak memory
# Needs a build (bash scripts/test.sh or cmake --build build) and runs under its own Xvfb when
# there is no display. Every ratio is measured in this run, on this machine. Everything runs
# without MSAA (-a 0) unless a line says otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
EXE=$BUILD/aurelune
WHOLE=0
[ "${1:-}" = "--whole" ] && WHOLE=1

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x720x24" bash "$0" "$@"
fi
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
REPLAY_LIB=$(cd "$BUILD" && pwd)/bench/libframe_replay.so
CENSUS_LIB=$(cd "$BUILD" && pwd)/bench/libcoverage_census.so
DRAWS_LIB=$(cd "$BUILD" && pwd)/bench/libdraw_count.so
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
SIZE=(-x 960 -y 540)

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
# Wall seconds of a whole process; a run that fails stops the measurement, so a floor that could
# not open its window never reads as a fast one.
wall() {
  if ! /usr/bin/time -f "%e" -o "$TMP/t" "$@" > /dev/null 2>&1; then
    echo "measure: '$*' failed: $(tail -1 "$TMP/t")" >&2
    exit 1
  fi
  tail -1 "$TMP/t"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GiB", $2 / 1048576}' /proc/meminfo)"
echo "renderer: $(glxinfo -B 2>/dev/null | sed -n 's/^ *OpenGL renderer string: //p'), display ${DISPLAY}"
echo "kernel: $(uname -r); date: $(date -u +%Y-%m-%dT%H:%MZ)"
echo

echo "## 1. Start-up at 960x540 (exec to exit after the first presented frame of scene 1)"
# The show and the floor alternate, each a whole process timed from outside the same way in the
# same X server, so a drift of the machine's speed touches both; the ratio is taken pair by pair.
for _ in 1 2 3 4 5; do
  show=$(wall "$EXE" -f "${SIZE[@]}" -a 0 --frames 1)
  floor=$(wall "$BUILD/window_floor" 960 540)
  echo "$show $floor"
done > "$TMP/pairs"
printf "| %-34s | %9s s |\n" "show, to its first frame" "$(awk '{print $1}' "$TMP/pairs" | median)" \
  "floor: window, one cleared frame" "$(awk '{print $2}' "$TMP/pairs" | median)"
echo "ratio: $(awk '{printf "%.4f\n", $1 / $2}' "$TMP/pairs" | median | xargs printf "%.2f")x the floor (median of 5 alternating pairs)"
echo "phases of one run:"
"$EXE" -f "${SIZE[@]}" -a 0 --frames 1 --stats 2>/dev/null | grep '^startup:' | sed 's/^/  /'
echo

echo "## 2. Frame time per scene at 960x540, no MSAA (offline clock)"
quad=$("$BUILD/tunnel_floor" quad 960 540 120 | sed 's/.*median \([0-9.]*\) ms.*/\1/')
echo "floor for every scene: a clear and one full-screen textured quad, ${quad} ms."
echo "floor for each scene's own draws: its frames 10-59 recorded at the GL calls and replayed from a flat"
echo "list in the same process (bench/frame_replay.cpp); engine/replay is the engine's overhead, both swap to swap,"
echo "median of three runs. Scene 6 lasts one frame, so it has no row of its own in --stats."
printf "| %5s | %9s | %9s | %11s | %9s | %13s |\n" scene "median ms" "p99 ms" "/ quad floor" "replay ms" "engine/replay"
for scene in $(seq 1 25); do
  row=$("$EXE" -f "${SIZE[@]}" -a 0 --scene "$scene" --frames 121 --offline-clock --stats 2>/dev/null |
        grep -E "^stats: +$scene " || true)
  # stats: scene, frames run, frames drawn, median, p99, ...
  med=$(echo "$row" | awk '{print $5}'); p99=$(echo "$row" | awk '{print $6}')
  # The replay's ratio moves by several per cent from run to run here: the median of three runs.
  for _ in 1 2 3; do
    LD_PRELOAD="$REPLAY_LIB" FRAME_REPLAY_AT=60 \
      "$EXE" -f "${SIZE[@]}" -a 0 --scene "$scene" --frames 1000 --offline-clock 2>&1 >/dev/null | grep '^replay:' || true
  done > "$TMP/replay"
  rms=$(sed -n 's/.*replay median \([0-9.]*\) ms.*/\1/p' "$TMP/replay" | median)
  rratio=$(sed -n 's/.*ratio \([0-9.]*\)x.*/\1/p' "$TMP/replay" | median)
  quad_ratio=-; [ -n "$med" ] && quad_ratio="$(ratio "$med" "$quad")x"
  printf "| %5s | %9s | %9s | %11s | %9s | %12sx |\n" "$scene" "${med:--}" "${p99:--}" "$quad_ratio" "${rms:--}" "${rratio:--}"
done
echo "tunnel with per-level instancing, hand-written (tunnel_floor): plain $("$BUILD/tunnel_floor" tunnel 960 540 120 |
  sed 's/.*median \([0-9.]*\) ms.*/\1/') ms, instanced $("$BUILD/tunnel_floor" instanced 960 540 120 | sed 's/.*median \([0-9.]*\) ms.*/\1/') ms"
echo

echo "## 3. Culling: figures and bands outside the view (AURELUNE_CULLING=0 turns it off)"
echo "Frames byte for byte, culling on and off: every scene from its first frame, 41 frames at 960x540 (PNG)."
identical=0
for scene in $(seq 1 25); do
  for c in 1 0; do
    rm -rf "$TMP/frames$c" && mkdir "$TMP/frames$c"
    AURELUNE_CULLING=$c wall "$EXE" "${SIZE[@]}" -a 0 --scene "$scene" --frames 41 --capture "$TMP/frames$c/" > /dev/null
  done
  n=$(ls "$TMP/frames1" | wc -l)
  same=0
  for f in "$TMP"/frames1/*.png; do cmp -s "$f" "$TMP/frames0/$(basename "$f")" && same=$((same + 1)); done
  [ "$n" = 41 ] && [ "$same" = 41 ] && identical=$((identical + 1))
  [ "$same" = 41 ] || echo "scene $scene: $same of $n frames identical"
done
echo "scenes whose 41 frames are identical with culling on and off: $identical of 25"
echo "What the tunnel draws per frame (frames 10-39 of each scene, bench/coverage_census.cpp): drawn, then how"
echo "many lie wholly behind the camera, wholly outside the view, or in view but on no pixel centre."
printf "| %5s | %-7s | %-29s | %-29s | %-37s | %8s |\n" scene culling "figures drawn/behind/out/none" \
  "bands drawn/behind/out/none" "triangles drawn/behind/out/none" captures
for scene in $(seq 9 20); do
  for c in 0 1; do
    line=$(AURELUNE_CULLING=$c CENSUS_FROM=10 CENSUS_TO=40 LD_PRELOAD="$CENSUS_LIB" \
      "$EXE" -f "${SIZE[@]}" -a 0 --scene "$scene" --frames 41 --offline-clock 2>&1 >/dev/null | grep '^census:' || true)
    fig=$(echo "$line" | sed -n 's/.*figures \([0-9]*\) drawn, \([0-9]*\) behind, \([0-9]*\) outside, \([0-9]*\) no pixel.*/\1\/\2\/\3\/\4/p')
    band=$(echo "$line" | sed -n 's/.*bands \([0-9]*\) drawn, \([0-9]*\) behind, \([0-9]*\) outside, \([0-9]*\) no pixel.*/\1\/\2\/\3\/\4/p')
    vert=$(echo "$line" | sed -n 's/.*triangles \([0-9]*\) drawn, \([0-9]*\) behind, \([0-9]*\) outside, \([0-9]*\) no pixel.*/\1\/\2\/\3\/\4/p')
    cap=$(echo "$line" | sed -n 's/.*captures in the run \([0-9]*\).*/\1/p')
    printf "| %5s | %-7s | %-29s | %-29s | %-37s | %8s |\n" "$scene" "$([ $c = 1 ] && echo on || echo off)" \
      "${fig:--}" "${band:--}" "${vert:--}" "${cap:--}"
  done
done
echo "(figures are told apart only while nothing is culled; captures: bands captured in the whole run)"
echo "Draw calls and vertices a frame in the tunnel's densest scenes (frames 10-39, bench/draw_count.cpp):"
printf "| %5s | %10s | %12s |\n" scene "draw calls" vertices
for scene in $(seq 16 20); do
  line=$(DRAW_COUNT_FROM=10 DRAW_COUNT_TO=40 LD_PRELOAD="$DRAWS_LIB" \
    "$EXE" -f "${SIZE[@]}" -a 0 --scene "$scene" --frames 41 --offline-clock 2>&1 >/dev/null | grep '^draws:' || true)
  printf "| %5s | %10s | %12s |\n" "$scene" "$(echo "$line" | sed -n 's/.*per frame \([0-9.]*\) draw calls.*/\1/p')" \
    "$(echo "$line" | sed -n 's/.*calls, \([0-9.]*\) vertices.*/\1/p')"
done
echo

echo "## 4. Capture at 960x540 to H.264 (scene 13, 300 frames)"
t=$(wall "$EXE" "${SIZE[@]}" -a 0 --scene 13 --frames 300 --capture "$TMP/c.mp4")
echo "no MSAA: 300 frames in ${t} s: $(awk -v t="$t" 'BEGIN {printf "%.1f", 300 / t}') frames/s"
t=$(wall "$EXE" "${SIZE[@]}" --scene 13 --frames 300 --capture "$TMP/c.mp4")
echo "default -a 8 (4 samples on llvmpipe): 300 frames in ${t} s: $(awk -v t="$t" 'BEGIN {printf "%.1f", 300 / t}') frames/s"
echo

echo "## 5. Peak resident memory"
/usr/bin/time -f "%M" -o "$TMP/rss" "$EXE" -f "${SIZE[@]}" -a 0 --scene 19 --frames 120 --offline-clock > /dev/null 2>&1
echo "scene 19 (all 256 figures at their largest set): $(awk '{printf "%.0f MiB", $1 / 1024}' "$TMP/rss")"
if [ "$WHOLE" = 1 ]; then
  /usr/bin/time -f "%e %M" -o "$TMP/whole" "$EXE" "${SIZE[@]}" -a 0 --capture "$TMP/whole.mp4" > /dev/null 2>&1
  read -r secs kb < "$TMP/whole"
  frames=$(ffprobe -v error -select_streams v:0 -show_entries stream=nb_frames -of csv=p=0 "$TMP/whole.mp4")
  echo "whole show captured at 960x540, no MSAA: $frames frames in ${secs} s ($(awk -v n="$frames" -v t="$secs" 'BEGIN {printf "%.1f", n / t}') frames/s), peak $(awk -v k="$kb" 'BEGIN {printf "%.0f MiB", k / 1024}')"
fi
echo

echo "## 6. Binding call overhead (bound time / hand-written lua_CFunction time)"
"$BUILD/binding_bench" --benchmark_format=csv 2>/dev/null | awk -F, 'NR > 1 {gsub(/"/, "", $1); t[$1] = $3}
  END {
    n = split("method_number property_read vec3_result vec3_construct", k, " ")
    for (i = 1; i <= n; ++i) if ((k[i] "_bound") in t && (k[i] "_raw") in t)
      printf "%-16s %.2fx\n", k[i], t[k[i] "_bound"] / t[k[i] "_raw"]
  }'
