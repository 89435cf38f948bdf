#!/usr/bin/env bash
# Runs the tests that drive a program's window (keys, signals, pixel reads, live reload) many
# times in a row, one test at a time under the same kind of Xvfb as the test command, to show a
# race before CI does: a test that sends before a sign of readiness fails here now and then.
# Usage (after a build): bash scripts/repeat-window-tests.sh [REPEATS]   (20 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
repeats=${1:-20}

tests=(
  "build/app_tests --gtest_filter=Host.InterruptAndTerminateEndTheShow:Host.AFrameLoopEndsOnEscapeSentToTheWindow:Live.*:Recording.CtrlCAtTheTerminalEndsWithAPlayableFile"
  "build/show_tests --gtest_filter=ShowEnds.*"
)

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x720x24 -noreset" bash "$0" "$repeats"
fi

failed=0
for t in "${tests[@]}"; do
  # shellcheck disable=SC2086  # each entry is a program and its arguments
  $t --gtest_repeat="$repeats" --gtest_brief=1 || failed=1
done
exit "$failed"
