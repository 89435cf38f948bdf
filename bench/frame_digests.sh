#!/usr/bin/env bash
# One MD5 digest per frame of the whole show, as a recording renders it (offline clock), to tell
# whether two builds draw the same pictures byte for byte:
#
#   bash bench/frame_digests.sh build 0 > before.txt     # 320x180, no MSAA
#   bash bench/frame_digests.sh build 4 > before4.txt    # 320x180, 4 samples
#   ... change, rebuild ...
#   bash bench/frame_digests.sh build 0 | diff before.txt -
#
# Arguments: the build folder, the MSAA samples, and optionally the size (default 320x180).
# Runs under its own Xvfb when there is no display. The frames are written to a scratch folder
# and deleted once digested.
set -euo pipefail
build=${1:?usage: frame_digests.sh BUILD SAMPLES [WxH]}
samples=${2:?usage: frame_digests.sh BUILD SAMPLES [WxH]}
size=${3:-320x180}
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x720x24" bash "$0" "$@"
fi
frames=$(mktemp -d)
trap 'rm -rf "$frames"' EXIT
SDL_AUDIODRIVER=dummy "$build/aurelune" -f -x "${size%x*}" -y "${size#*x}" -a "$samples" \
  --capture "$frames/" </dev/null >/dev/null
(cd "$frames" && find . -name 'frame_*.png' -print0 | sort -z | xargs -0 md5sum)
