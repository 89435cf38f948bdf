#!/usr/bin/env bash
# The page's tests. Builds the pages (the show itself, and shows of one's own: one whose script
# fails, kept under a hidden folder; a small one reading files beside its script; one that exits
# with a failure status), installs the browser driver pinned in tests/web/package-lock.json into
# build-web/npm, checks the publisher's rules (tests/web/publish_test.mjs), and runs
# tests/web/page_test.mjs and tests/web/editor_test.mjs in headless Chromium against the desktop
# program in build/ (under a private Xvfb when no display is set).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh --browser
sites=build-web/test-sites
rm -rf "$sites"
bash scripts/web.sh --out "$sites/site"

# Shows of one's own are kept where users keep them, here under a folder whose name starts with a
# dot (~/.local/src, a tool's hidden work folder): only names inside a show's folder keep a file
# out of its page, never the path above it.
shows=$(mktemp -d "${TMPDIR:-/tmp}/aurelune-web.XXXXXX")
trap 'rm -rf "$shows"' EXIT
broken=$shows/.work/broken
mkdir -p "$broken/.git" "$broken/data"
cp tests/web/broken.lua "$broken/"
echo 'TOKEN=not for the page' >"$broken/.env"
echo '[core]' >"$broken/.git/config"
echo 'packed' >"$broken/data/kept.txt"
echo 'not packed' >"$broken/data/.draft.txt"
bash scripts/web.sh --script "$broken/broken.lua" --out "$sites/broken"

small=$shows/.work/small
cp -r tests/web/small "$small"
cp build/assets/kansi.png "$small/cover.png"
mkdir -p "$small/drafts"
head -c 1048576 /dev/zero >"$small/drafts/take1.bin"
printf '# what stays on this machine\ndrafts/\n*.mp4\n' >"$small/.publishignore"
echo 'not published' >"$small/render.mp4"
bash scripts/web.sh --script "$small/show.lua" --title "A Small Show" --out "$sites/small"

mkdir -p "$shows/exits"
cp tests/web/exits.lua "$shows/exits/"
bash scripts/web.sh --script "$shows/exits/exits.lua" --out "$sites/exits"

cmake --build build --target aurelune -j"$(nproc)"

npm_dir=build-web/npm
if ! cmp -s tests/web/package-lock.json "$npm_dir/package-lock.json" || [ ! -d "$npm_dir/node_modules" ]; then
  mkdir -p "$npm_dir"
  cp tests/web/package.json tests/web/package-lock.json "$npm_dir/"
  (cd "$npm_dir" && npm ci --no-audit --no-fund)
fi

node tests/web/publish_test.mjs

run_with_display() {
  if [ -z "${DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 1280x720x24 -noreset" "$@"
  else
    "$@"
  fi
}
export PLAYWRIGHT_PREFIX="$PWD/$npm_dir"
status=0
run_with_display node tests/web/page_test.mjs "$sites" build/aurelune || status=1
run_with_display node tests/web/editor_test.mjs "$sites/site" build/aurelune || status=1
exit $status
