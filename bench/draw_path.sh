#!/usr/bin/env bash
# The tunnel's draw path measured, one table per question, every ratio taken in this run:
#   bash bench/draw_path.sh [--before PROGRAM] [--site SITE [--before-site SITE]]
# 1. GL calls a drawn frame and frame time against bench/tunnel_floor in scenes 13 and 16 to 20
#    (960x540, no MSAA, offline clock): three rounds, the floor, this build and PROGRAM (an
#    earlier build, with its assets beside it) one after the other in each round; the median of
#    each scene's median.
# 2. Scene 9's first drawn frame, which builds its 256 figures, against the scene's median (this
#    build only: an earlier one may not report it).
# 3. With --site (a page built by scripts/web.sh), scenes 13 and 18 watched in the page (headless
#    Chromium, WebGL2 on SwiftShader) and by this build on llvmpipe, one after the other, at
#    960x540 without MSAA: the median time between drawn frames, and the WebGL calls a frame;
#    with --before-site, an earlier page's too (needs scripts/test-web.sh's browser driver).
# Needs a desktop build (BUILD, build/ by default) and runs under its own Xvfb without a display.
set -euo pipefail
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x720x24 -noreset" bash "$0" "$@"
fi
BEFORE=
SITE=
BEFORE_SITE=
while [ $# -gt 0 ]; do
  case "$1" in
    --before) BEFORE=$(realpath "$2"); shift 2 ;;
    --site) SITE=$(realpath "$2"); shift 2 ;;
    --before-site) BEFORE_SITE=$(realpath "$2"); shift 2 ;;
    *) echo "usage: draw_path.sh [--before PROGRAM] [--site SITE [--before-site SITE]]" >&2; exit 2 ;;
  esac
done
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
EXE=$BUILD/aurelune
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
median() { sort -n | awk '{a[NR]=$1} END {if (NR == 0) print "-"; else print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (a == "-" || b == "-") print "-"; else printf "%.2f", a / b}'; }
# column N of the scene's --stats row (5: median ms, 10: first drawn frame ms)
stat() { grep -E "^stats: +$2 " "$1" | awk -v n="$3" '{print $n}' || true; }
SCENES="13 16 17 18 19 20"

echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores; $(glxinfo -B 2>/dev/null | sed -n 's/^ *OpenGL renderer string: //p'); $(date -u +%Y-%m-%dT%H:%MZ)"
echo
echo "## 1. The tunnel at 960x540, no MSAA, offline clock (median of 3 rounds)"
for round in 1 2 3; do
  "$BUILD/tunnel_floor" tunnel 960 540 120 | sed 's/.*median \([0-9.]*\) ms.*/\1/' > "$TMP/floor.$round"
  for scene in $SCENES; do
    "$EXE" -f -x 960 -y 540 -a 0 --scene "$scene" --frames 121 --offline-clock --stats > "$TMP/now.$scene.$round" 2>/dev/null
    if [ -n "$BEFORE" ]; then
      "$BEFORE" -f -x 960 -y 540 -a 0 --scene "$scene" --frames 121 --offline-clock --stats > "$TMP/before.$scene.$round" 2>/dev/null
    fi
  done
done
floor=$(cat "$TMP"/floor.* | median)
echo "tunnel_floor tunnel: $floor ms"
printf "| %5s | %14s | %10s | %7s | %14s | %11s |\n" scene "GL calls/frame" "before ms" "now ms" "before / floor" "now / floor"
for scene in $SCENES; do
  calls=$(grep -E "^stats: GL calls a drawn frame: +$scene " "$TMP/now.$scene.1" | awk '{print $8}' || true)
  now=$(for r in 1 2 3; do stat "$TMP/now.$scene.$r" "$scene" 5; done | median)
  before=-
  [ -n "$BEFORE" ] && before=$(for r in 1 2 3; do stat "$TMP/before.$scene.$r" "$scene" 5; done | median)
  printf "| %5s | %14s | %10s | %7s | %13sx | %10sx |\n" "$scene" "${calls:--}" "$before" "$now" \
    "$(ratio "$before" "$floor")" "$(ratio "$now" "$floor")"
done
echo

echo "## 2. Scene 9's first drawn frame (960x540, no MSAA, offline clock, from scene 8)"
for program in "$EXE"; do
  for round in 1 2 3; do
    "$program" -f -x 960 -y 540 -a 0 --scene 8 --frames 200 --offline-clock --stats > "$TMP/nine.$round" 2>/dev/null
  done
  first=$(for r in 1 2 3; do stat "$TMP/nine.$r" 9 10; done | median)
  med=$(for r in 1 2 3; do stat "$TMP/nine.$r" 9 5; done | median)
  echo "$program: first $first ms, median $med ms, $(ratio "$first" "$med")x the median"
done
echo

if [ -n "$SITE" ]; then
  echo "## 3. The page against the desktop, watched, 960x540 without MSAA (median ms between drawn frames)"
  printf "| %5s | %14s | %8s | %10s | %12s | %25s |\n" scene "page before ms" "page ms" "desktop ms" "page/desktop" "WebGL calls/frame (before)"
  page_run() {   # site scene -> "median-ms calls" of the page
    PLAYWRIGHT_PREFIX=${PLAYWRIGHT_PREFIX:-$PWD/build-web/npm} node bench/page_frames.mjs "$1" "$2" 360 960x540 > "$TMP/page" 2>&1 || true
    echo "$(stat "$TMP/page" "$2" 5) $(sed -n 's/^webgl: calls a drawn frame: median \([0-9]*\).*/\1/p' "$TMP/page")"
  }
  for scene in 13 18; do
    before=(- -)
    [ -n "$BEFORE_SITE" ] && read -r -a before <<< "$(page_run "$BEFORE_SITE" "$scene")"
    read -r -a now <<< "$(page_run "$SITE" "$scene")"
    "$EXE" -f -x 960 -y 540 -a 0 --scene "$scene" --frames 360 --stats > "$TMP/desk" 2>/dev/null
    desk=$(stat "$TMP/desk" "$scene" 5)
    printf "| %5s | %14s | %8s | %10s | %11sx | %25s |\n" "$scene" "${before[0]:--}" "${now[0]:--}" "${desk:--}" \
      "$(ratio "${now[0]:--}" "${desk:--}")" "${now[1]:--} (${before[1]:--})"
  done
fi
