#!/usr/bin/env bash
# Builds the show as a web page and serves it on 127.0.0.1.
#
#   bash scripts/web.sh                         the show, served at the address it prints
#   bash scripts/web.sh --script FILE           a show of one's own: FILE and the files beside it
#   bash scripts/web.sh --out DIR               a static folder to publish on any web server; not served
#   bash scripts/web.sh --title TEXT            the page's title (default: the script's folder's name)
#   bash scripts/web.sh --check                 first run the show for three seconds on the desktop
#                                               build and stop at a script error, before publishing
#   bash scripts/web.sh --port N                serve on port N (default 8080; 0 picks a free one)
#   bash scripts/web.sh --editor                serve as ever, and print the editor's address: the
#                                               show's script beside the picture, live (editor.html)
#
# Sets up what it needs (Emscripten, the browser builds of Lua, FreeType, Ogg and Vorbis, made once
# into build-web/deps), takes the assets from the desktop build in build/ (made there if they are
# not current), builds the program into build-web/program and assembles the page with
# web/publish.mjs, which lists what it publishes. With --script only FILE's folder is published
# beside the engine's assets, less dotfiles and what a .publishignore file in it names; the home
# folder and the file system's root are refused. The editor's code (web/editor/) is bundled with
# esbuild from the packages web/editor/package-lock.json pins, installed into build-web/editor-npm.
set -euo pipefail
# The builds' caches record the source folder: reached through a link, it would be another one.
cd -P "$(dirname "$0")/.."
root=$PWD

script=""
out=""
title=""
check=0
port=8080
serve=1
editor_page=""
while [ $# -gt 0 ]; do
  case "$1" in
    --script) script=${2:?--script needs a file}; shift 2 ;;
    --out) out=${2:?--out needs a folder}; serve=0; shift 2 ;;
    --title) title=${2:?--title needs a text}; shift 2 ;;
    --check) check=1; shift ;;
    --port) port=${2:?--port needs a number}; shift 2 ;;
    --editor) editor_page=editor.html; shift ;;
    -h | --help) sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "web.sh: unknown option '$1' (see --help)" >&2; exit 2 ;;
  esac
done
# Names given relative to where web.sh was started from.
cd - >/dev/null
if [ -n "$script" ]; then
  if [ ! -f "$script" ]; then
    echo "web.sh: no show script at '$script'" >&2
    exit 2
  fi
  script=$(realpath "$script")
fi
site=$(realpath -m "${out:-$root/build-web/site}")
cd "$root"

bash scripts/setup.sh --web
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
jobs=$(nproc)

# The assets are made by the desktop build's generator. A build folder configured before (by
# run.sh or test.sh) is taken as it is, so its objects and assets stay current.
[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=(show_assets aurelune_assets)
[ "$check" = 1 ] && targets+=(aurelune)
cmake --build build --target "${targets[@]}" -j"$jobs"

if [ "$check" = 1 ]; then
  echo "web.sh: running the show for three seconds to check it"
  program=(build/aurelune -f -x 320 -y 180 -a 0 --offline-clock --frames 180)
  [ -n "$script" ] && program+=(--script "$script")
  [ -z "${DISPLAY:-}" ] && program=(xvfb-run -a -s "-screen 0 640x480x24" "${program[@]}")
  mkdir -p build-web
  if ! SDL_AUDIODRIVER=dummy "${program[@]}" </dev/null >/dev/null 2>"$root/build-web/check.log"; then
    echo "web.sh: the show failed its check, so nothing was published:" >&2
    grep -v '^video: ' "$root/build-web/check.log" >&2 || true
    exit 1
  fi
  echo "web.sh: the show ran its first three seconds without an error"
fi

bash scripts/web-deps.sh build-web/deps
emcmake cmake -S . -B build-web/program -DCMAKE_BUILD_TYPE=Release \
  -DAURELUNE_WEB_DEPS="$root/build-web/deps/prefix" >/dev/null
cmake --build build-web/program --target aurelune -j"$jobs"

# The editor's code, bundled at every publication (esbuild takes well under a second); its
# packages installed again when their lockfile changes.
editor_npm=build-web/editor-npm
if ! cmp -s web/editor/package-lock.json "$editor_npm/package-lock.json" || [ ! -d "$editor_npm/node_modules" ]; then
  rm -rf "$editor_npm"
  mkdir -p "$editor_npm"
  cp web/editor/package.json web/editor/package-lock.json "$editor_npm/"
  (cd "$editor_npm" && npm ci --no-audit --no-fund)
fi
NODE_PATH="$root/$editor_npm/node_modules" "$editor_npm/node_modules/.bin/esbuild" web/editor/editor.js \
  --bundle --minify --format=iife --target=es2020 --legal-comments=none --log-level=warning \
  --outfile=build-web/editor/editor.js

publish=(node web/publish.mjs --out "$site" --program build-web/program --assets build/assets
         --editor build-web/editor/editor.js)
[ -n "$script" ] && publish+=(--script "$script")
[ -n "$title" ] && publish+=(--title "$title")
"${publish[@]}"

if [ "$serve" = 1 ]; then
  exec node web/serve.mjs "$site" "$port" $editor_page
else
  echo "web.sh: serve it with any static web server, e.g. node web/serve.mjs $site"
fi
