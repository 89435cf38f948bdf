#!/usr/bin/env bash
# Sets up, builds and runs the program. Arguments go to the program, e.g.
# `bash scripts/run.sh -f -x 1280 -y 720` for a window instead of full screen.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
exec ./build/aurelune "$@"
