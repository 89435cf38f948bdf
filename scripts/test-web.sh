#!/usr/bin/env bash
# The page's test: builds the page twice (the show, and a show whose script fails, kept under a
# hidden folder), installs the browser driver pinned in tests/web/package-lock.json into
# build-web/npm, and runs tests/web/page_test.mjs in headless Chromium against the desktop
# program in build/ (under a private Xvfb when no display is set).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh --browser
bash scripts/web.sh --out build-web/site
# Only names inside a packed folder keep a file out of the page, never the path above it: the
# second page packs a script kept under a folder whose name starts with a dot (~/.local/src, a
# tool's hidden work folder), beside dotfiles of its own that must stay out.
hidden=$(mktemp -d "${TMPDIR:-/tmp}/aurelune-web.XXXXXX")
trap 'rm -rf "$hidden"' EXIT
show=$hidden/.work/show
mkdir -p "$show/.git" "$show/data"
cp tests/web/broken.lua "$show/"
echo 'TOKEN=not for the page' >"$show/.env"
echo '[core]' >"$show/.git/config"
echo 'packed' >"$show/data/kept.txt"
echo 'not packed' >"$show/data/.draft.txt"
bash scripts/web.sh --script "$show/broken.lua" --out build-web/broken
cmake --build build --target aurelune -j"$(nproc)"

npm_dir=build-web/npm
if ! cmp -s tests/web/package-lock.json "$npm_dir/package-lock.json" || [ ! -d "$npm_dir/node_modules" ]; then
  mkdir -p "$npm_dir"
  cp tests/web/package.json tests/web/package-lock.json "$npm_dir/"
  (cd "$npm_dir" && npm ci --no-audit --no-fund)
fi

run=(env PLAYWRIGHT_PREFIX="$PWD/$npm_dir" node tests/web/page_test.mjs build-web/site build-web/broken build/aurelune)
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1280x720x24 -noreset" "${run[@]}"
else
  "${run[@]}"
fi
