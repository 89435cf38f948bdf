#!/usr/bin/env bash
# Sets up, builds and runs the program. Arguments go to the program, e.g.
# `bash scripts/run.sh -f -x 1280 -y 720` for a window instead of full screen.
# Where there is no display, the show is recorded to a video file instead.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  video=build/aurelune-show.mp4
  echo "run: no display here, so the show is recorded to $video (960x540, 60 fps, with its music)."
  echo "run: open it with any video player; other sizes or files: xvfb-run -a build/aurelune --capture FILE.mp4 -x W -y H"
  exec xvfb-run -a -s "-screen 0 1280x720x24" ./build/aurelune --capture "$video" -x 960 -y 540 "$@"
fi
exec ./build/aurelune "$@"
