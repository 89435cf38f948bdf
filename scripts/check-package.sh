#!/usr/bin/env bash
# Builds the Debian package and checks it the way Debian checks packages:
#   - lintian: no error, and every warning fixed or overridden with its reason;
#   - the copyright file: zlib for our own files, in full, and the font's own licence;
#   - desktop-file-validate on the menu entry;
#   - the manual page rendered by man with warnings on: nothing said;
#   - unpacked with dpkg-deb -x into a scratch root, its program answers -v and records a short
#     video with the music, which proves it found its data there;
#   - bash completion offers the options, and the examples' names after -s;
#   - with --install (as root): installed with apt, played from /usr/bin, removed again, and
#     nothing of it left behind.
# Usage: bash scripts/check-package.sh [--install]
set -euo pipefail
cd "$(dirname "$0")/.."
install_too=0
[ "${1:-}" = "--install" ] && install_too=1

work=$(mktemp -d "${TMPDIR:-/tmp}/aurelune-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
deb=$(bash scripts/package.sh "$work")
echo "check-package: $deb"
failed=0
fail() { echo "check-package: FAILED: $*" >&2; failed=1; }

echo "check-package: lintian"
if ! lintian --fail-on error,warning --display-info "$deb"; then
  fail "lintian"
fi

root="$work/root"
dpkg-deb -x "$deb" "$root"

echo "check-package: the licence"
# Our own files are under the zlib licence, stated in full; the font keeps its own.
copyright="$root/usr/share/doc/aurelune/copyright"
awk 'BEGIN { RS = ""; FS = "\n" } /^Files: \*\n/ { print; exit }' "$copyright" | grep -qx 'License: Zlib' ||
  fail "the copyright file does not declare Zlib for Files: *"
grep -q 'freely, subject to the following restrictions:' "$copyright" || fail "the copyright file lacks the zlib text"
grep -q '^License: SIL-OFL-1.1' "$copyright" || fail "the copyright file lacks the font's licence"

echo "check-package: desktop-file-validate"
desktop-file-validate "$root/usr/share/applications/aurelune.desktop" || fail "desktop-file-validate"

echo "check-package: man --warnings"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$root/usr/share/man/man1/aurelune.1.gz" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "the manual page: $warnings"

# Runs the program at $1 with a display (a private one where there is none).
with_display() {
  if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 640x480x24" "$@"; fi
}
# A short recording from the program at $1: it must end well, say nothing on standard error
# but its window line, and hold both the picture and the music.
check_recording() {
  local program=$1 video="$work/recording-$2.mp4"
  local err="$work/recording-$2.err"
  if ! SDL_AUDIODRIVER=dummy with_display "$program" -f -x 160 -y 90 -a 0 --frames 30 --capture "$video" \
    </dev/null >/dev/null 2>"$err"; then
    fail "$program did not record: $(cat "$err")"
    return
  fi
  if grep -v '^video: ' "$err" | grep -q .; then
    fail "$program said: $(cat "$err")"
  fi
  local streams
  streams=$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$video" | sort | tr '\n' ' ')
  [ "$streams" = "audio video " ] || fail "$program's recording holds '$streams', not the picture and the music"
}

echo "check-package: the unpacked program"
version_line=$("$root/usr/bin/aurelune" -v | head -1)
case $version_line in
  *'"'*'"') ;;
  *) fail "aurelune -v said '$version_line'" ;;
esac
check_recording "$root/usr/bin/aurelune" unpacked

echo "check-package: bash completion"
completion=$(PATH="$root/usr/bin:$PATH" bash -c '
  source /usr/share/bash-completion/bash_completion
  source "$1"
  complete_words() { COMP_WORDS=("$@"); COMP_CWORD=$(( $# - 1 )); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE};
                     COMPREPLY=(); _aurelune aurelune "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}";
                     printf "%s " "${COMPREPLY[@]}"; echo; }
  complete_words aurelune --tr
  complete_words aurelune -s ""
' _ "$root/usr/share/bash-completion/completions/aurelune")
options_line=$(sed -n 1p <<<"$completion")
scripts_line=$(sed -n 2p <<<"$completion")
[[ $options_line == "--trace-scenes " ]] || fail "completing --tr gave '$options_line'"
for example in lit_cube polygon_tunnel synced text; do
  [[ " $scripts_line " == *" $example "* ]] || fail "completing -s did not offer $example: '$scripts_line'"
done

if [ "$install_too" = 1 ]; then
  echo "check-package: apt install, play, apt remove"
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -qq "$deb" >/dev/null
  files=$(dpkg -L aurelune | while read -r f; do if [ -f "$f" ] || [ -L "$f" ]; then echo "$f"; fi; done)
  [ "$(command -v aurelune)" = /usr/bin/aurelune ] || fail "aurelune is not /usr/bin/aurelune once installed"
  check_recording /usr/bin/aurelune installed
  apt-get remove -y -qq aurelune >/dev/null
  left=$(while read -r f; do if [ -e "$f" ] || [ -L "$f" ]; then echo "$f"; fi; done <<<"$files")
  [ -z "$left" ] || fail "apt remove left: $left"
  [ ! -e /usr/share/aurelune ] || fail "apt remove left /usr/share/aurelune"
fi

if [ "$failed" != 0 ]; then
  echo "check-package: FAILED" >&2
  exit 1
fi
echo "check-package: all checks passed"
