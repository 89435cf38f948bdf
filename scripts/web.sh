#!/usr/bin/env bash
# Builds the show as a web page and serves it on 127.0.0.1.
#
#   bash scripts/web.sh                         the show, served at the address it prints
#   bash scripts/web.sh --script FILE           a show of one's own (FILE's folder is packed with it)
#   bash scripts/web.sh --out DIR               a static folder to publish on any web server; not served
#   bash scripts/web.sh --port N                serve on port N (default 8080; 0 picks a free one)
#
# Sets up what it needs (Emscripten, the browser builds of Lua, FreeType, Ogg and Vorbis, made once
# into build-web/deps), takes the assets from the desktop build in build/, builds the program into
# build-web/program and assembles the page: index.html, the program (aurelune.js, aurelune.wasm)
# and the packed assets (show.data with its loader show-data.js).
set -euo pipefail
# The builds' caches record the source folder: reached through a link, it would be another one.
cd -P "$(dirname "$0")/.."
root=$PWD

script=""
out=""
port=8080
serve=1
while [ $# -gt 0 ]; do
  case "$1" in
    --script) script=${2:?--script needs a file}; shift 2 ;;
    --out) out=${2:?--out needs a folder}; serve=0; shift 2 ;;
    --port) port=${2:?--port needs a number}; shift 2 ;;
    -h | --help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "web.sh: unknown option '$1' (see --help)" >&2; exit 2 ;;
  esac
done
if [ -n "$script" ] && [ ! -f "$script" ]; then
  echo "web.sh: no show script at '$script'" >&2
  exit 2
fi

bash scripts/setup.sh --web
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
jobs=$(nproc)

# The assets are made by the desktop build's generator; only they are built there.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAURELUNE_WERROR=ON >/dev/null
cmake --build build --target show_assets aurelune_assets -j"$jobs"

bash scripts/web-deps.sh build-web/deps
emcmake cmake -S . -B build-web/program -DCMAKE_BUILD_TYPE=Release \
  -DAURELUNE_WEB_DEPS="$root/build-web/deps/prefix" >/dev/null
cmake --build build-web/program --target aurelune -j"$jobs"

site=${out:-build-web/site}
mkdir -p "$site"
site=$(realpath "$site")
cp web/index.html web/page.js web/page.css "$site/"
cp build-web/program/aurelune.js build-web/program/aurelune.wasm "$site/"
node web/credits.mjs "$site/credits.html" LICENSE build/assets/UnicaOne-Regular.LICENSE.txt

# Copies folder $1 into $2, leaving out every file and folder whose own name starts with a dot.
# Only names inside the folder are judged: the folder may sit anywhere, a hidden one included.
stage_folder() {
  mkdir -p "$2"
  (cd "$1" && find . -mindepth 1 -name '.*' -prune -o ! -type d -print0) |
    (cd "$1" && xargs -0 -r cp -L --parents -t "$2")
}
stage=$root/build-web/stage
rm -rf "$stage"
stage_folder "$root/build/assets" "$stage/assets"
pack=(--preload "$stage/assets@/assets")
config="window.AURELUNE_SHOW = { title: 'Vellumo' };"
if [ -n "$script" ]; then
  folder=$(cd "$(dirname "$script")" && pwd)
  name=$(basename "$script")
  size=$(du -sm "$folder" | cut -f1)
  if [ "$size" -gt 256 ]; then
    echo "web.sh: the script's folder '$folder' holds ${size} MB; a page downloads all of it. Put the show in a folder of its own." >&2
    exit 2
  fi
  stage_folder "$folder" "$stage/show"
  pack+=(--preload "$stage/show@/show")
  title=$(basename "$name" .lua)
  config="window.AURELUNE_SHOW = { title: $(printf '%s' "$title" | node -e 'process.stdout.write(JSON.stringify(require("fs").readFileSync(0, "utf8")))'), script: $(printf '/show/%s' "$name" | node -e 'process.stdout.write(JSON.stringify(require("fs").readFileSync(0, "utf8")))') };"
fi
echo "$config" >"$site/config.js"
(cd "$site" && python3 /usr/share/emscripten/tools/file_packager.py show.data "${pack[@]}" \
  --js-output=show-data.js >/dev/null)

total=0
for f in "$site"/*; do
  total=$((total + $(gzip -9 -c "$f" | wc -c)))
done
echo "web.sh: page in $site, $(du -sh "$site" | cut -f1) ($((total / 1024)) KiB gzipped)"

if [ "$serve" = 1 ]; then
  exec node web/serve.mjs "$site" "$port"
else
  echo "web.sh: serve it with any static web server, e.g. node web/serve.mjs $site"
fi
