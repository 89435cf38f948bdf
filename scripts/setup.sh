#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Idempotent: when everything is present it only asks dpkg and returns.
#   --web      also what the page's build needs: Emscripten, and a deb-src line for the mirror apt
#              already uses (the page's libraries are built from Debian's source packages)
#   --browser  also Chromium, which the page's test drives
set -euo pipefail

web=0
browser=0
for arg in "$@"; do
  case "$arg" in
    --web) web=1 ;;
    --browser) web=1; browser=1 ;;
    *) echo "setup: unknown option '$arg'" >&2; exit 2 ;;
  esac
done

packages=(
  build-essential cmake pkg-config
  libglfw3-dev libglew-dev libglm-dev
  liblua5.3-dev lua5.3
  libfreetype-dev picojson-dev libstb-dev
  libsdl2-dev libasound2-dev libvorbis-dev libogg-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils libx11-dev
  libgl1-mesa-dri mesa-utils
  ffmpeg glslang-tools
  fonts-eurofurence fonts-comfortaa fonts-dejavu-core
  dpkg-dev lintian desktop-file-utils man-db bash-completion
)
[ "$web" = 1 ] && packages+=(emscripten nodejs)
[ "$browser" = 1 ] && packages+=(chromium)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

# apt-get source needs a deb-src line; one is added for each mirror apt already fetches from.
need_update=0
if [ "$web" = 1 ] && ! grep -rqs '^\(Types:.*deb-src\|deb-src \)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  deb822=""
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && deb822+=$(sed 's/^Types: deb$/Types: deb-src/' "$f")$'\n\n'
  done
  oneline=$(sed -n 's/^deb /deb-src /p' /etc/apt/sources.list 2>/dev/null || true)
  list=/etc/apt/sources.list.d/aurelune-deb-src
  [ -n "$deb822" ] && printf '%s' "$deb822" | "${sudo_cmd[@]}" tee "$list.sources" >/dev/null
  [ -n "$oneline" ] && printf '%s\n' "$oneline" | "${sudo_cmd[@]}" tee "$list.list" >/dev/null
  if [ -z "$deb822$oneline" ]; then
    echo "setup: apt has no mirror to add a deb-src line for; add one by hand" >&2
    exit 1
  fi
  echo "setup: added deb-src lines for apt's mirrors"
  need_update=1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  [ "$need_update" = 1 ] && "${sudo_cmd[@]}" apt-get update -qq
  echo "setup: all packages present"
  exit 0
fi

echo "setup: installing ${missing[*]}"
if [ ${#sudo_cmd[@]} -gt 0 ] && ! command -v sudo >/dev/null; then
  echo "setup: not root and no sudo; install as root: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
