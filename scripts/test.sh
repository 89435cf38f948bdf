#!/usr/bin/env bash
# Sets up, builds and runs every test group (unit, gl, app). Extra arguments go to ctest,
# e.g. `bash scripts/test.sh -L unit`. The gl and app groups need a display: where none is
# set, they run inside a private Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAURELUNE_WERROR=ON
cmake --build build -j"$(nproc)"

run_tests=(ctest --test-dir build --output-on-failure "$@")
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1280x720x24 -noreset" "${run_tests[@]}"
else
  "${run_tests[@]}"
fi
