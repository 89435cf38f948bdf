#!/usr/bin/env bash
# Sets up, builds and runs the program. Arguments go to the program, e.g.
# `bash scripts/run.sh -f -x 1280 -y 720` for a window instead of full screen.
# Where there is no display, the show is recorded to a video file instead.
# Only the program and its assets are built; the tests are scripts/test.sh's.
set -euo pipefail
cd "$(dirname "$0")/.."

# What only prints a text needs no build of a window, nor a recording.
for arg in "$@"; do
  case "$arg" in
    -h | --help | -v | --version) informational=1 ;;
  esac
done

bash scripts/setup.sh
# A build folder configured before (by test.sh, say) is taken as it is, so nothing is rebuilt
# for a change of settings.
[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target aurelune show_assets aurelune_assets -j"$(nproc)"

if [ -z "${informational:-}" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  video=build/aurelune-show.mp4
  echo "run: no display here, so the show is recorded to $video (960x540, 60 fps, with its music)."
  echo "run: open it with any video player; other sizes or files: xvfb-run -a build/aurelune --capture FILE.mp4 -x W -y H"
  exec xvfb-run -a -s "-screen 0 1280x720x24" ./build/aurelune --capture "$video" -x 960 -y 540 "$@"
fi
exec ./build/aurelune "$@"
