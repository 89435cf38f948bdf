#!/usr/bin/env bash
# Builds the lua and gl test groups with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan/ and runs them; the first report of either ends the test it came from. Extra
# arguments go to ctest. (About 8 minutes on two cores, most of it the build.)
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAURELUNE_WERROR=ON -DAURELUNE_SANITIZE=ON \
  -DAURELUNE_BENCH=OFF
cmake --build build-asan -j"$(nproc)" --target lua_tests gl_tests

# Memory errors and undefined behaviour are what these groups look for; leaks are not checked.
export ASAN_OPTIONS=detect_leaks=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
run_tests=(ctest --test-dir build-asan --output-on-failure -L 'lua|gl' "$@")
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1280x720x24 -noreset" "${run_tests[@]}"
else
  "${run_tests[@]}"
fi
