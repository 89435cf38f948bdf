#!/usr/bin/env bash
# Runs CI the way CI runs it, before a submission: `.ci/run` in a fresh clone of a branch (main
# unless named), with CI=true, no DISPLAY and no standard input. A green working tree can hide a
# file never committed, a missing install step or a race that only a clean, slower build shows.
# The shared test data that stands beside the repository stands beside the clone too.
# Usage: bash scripts/ci-fresh-clone.sh [BRANCH]   (the log goes to the clone's folder)
set -uo pipefail
branch=${1:-main}
top=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
# Under a folder whose name starts with a dot, as a tool's hidden work folder is: nothing may
# judge a file by the path above the project.
work=$(mktemp -d "${TMPDIR:-/tmp}/.aurelune-ci.XXXXXX")
git clone -q --branch "$branch" "$top" "$work/main" || exit 1
[ -d "$top/../shared" ] && ln -s "$(cd "$top/../shared" && pwd)" "$work/shared"

log="$work/ci.log"
echo "ci-fresh-clone: $(git -C "$work/main" log -1 --format='%h %s') in $work/main; log: $log"
start=$(date +%s)
(cd "$work/main" && env -u DISPLAY -u WAYLAND_DISPLAY CI=true bash .ci/run </dev/null >"$log" 2>&1)
status=$?
echo "ci-fresh-clone: .ci/run exited $status after $(( $(date +%s) - start )) s"
grep -E '^[0-9]+% tests passed|tests failed out of|\(Failed\)|\(Timeout\)|\(SEGFAULT\)' "$log"
exit "$status"
