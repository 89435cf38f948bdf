#!/usr/bin/env bash
# How long --watch takes to bring a show back after a save, as the program reports it
# ("[watch] back at frame F, N ms after the save was seen"):
#   bash bench/reload.sh            # the embedded show, exported, reloaded 12 times at scene 14
#   bash bench/reload.sh 20 6       # at scene 20, 6 times
# Needs a build; runs under its own Xvfb when there is no display. Prints each reload and the
# minimum, median and maximum.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
EXE=$(cd "$BUILD" && pwd)/aurelune
SCENE=${1:-14}
RELOADS=${2:-12}

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x720x24 -noreset" bash "$0" "$@"
fi
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
TMP=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$TMP"' EXIT

"$EXE" --export-show "$TMP/show.lua" > /dev/null
"$EXE" -f -x 640 -y 360 -a 0 --watch --scene "$SCENE" -s "$TMP/show.lua" > /dev/null 2> "$TMP/err" &
pid=$!
# The first run's rehearsal and start-up, then one save every 2.5 s: each reload is over long
# before the next.
for _ in $(seq 1 100); do
  grep -q "watching" "$TMP/err" && break
  sleep 0.1
done
sleep 3
for i in $(seq 1 "$RELOADS"); do
  echo "-- saved $i" >> "$TMP/show.lua"
  sleep 2.5
done
kill "$pid"
wait "$pid" 2> /dev/null || true
pid=

grep -o "back at frame [0-9]*, [0-9]* ms" "$TMP/err" | tr -d ',' | awk '{print $4, $5}' > "$TMP/times"
if [ ! -s "$TMP/times" ]; then
  echo "reload: no reload came back" >&2
  exit 1
fi
awk '{print "reload " NR ": frame " $1 ", " $2 " ms"}' "$TMP/times"
cut -d' ' -f2 "$TMP/times" | sort -n | awk -v scene="$SCENE" '{ms[NR] = $1}
  END {
    median = (NR % 2) ? ms[(NR + 1) / 2] : (ms[NR / 2] + ms[NR / 2 + 1]) / 2
    printf "scene %s: %d reloads, min %d ms, median %s ms, max %d ms\n", scene, NR, ms[1], median, ms[NR]
  }'
