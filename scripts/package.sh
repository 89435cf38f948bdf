#!/usr/bin/env bash
# Builds the Debian package aurelune_<version>_<arch>.deb from a release build of this tree:
# the program in /usr/bin, its data and examples in /usr/share/aurelune, the manual page, the
# menu entry and icons, bash completion, and the documents in /usr/share/doc/aurelune.
# Dependencies are read from the program's own libraries (dpkg-shlibdeps).
# Usage: bash scripts/package.sh [OUT_DIR]   (default: the repository's folder; prints the path)
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
out=$(mkdir -p "${1:-$top}" && cd "${1:-$top}" && pwd)

bash scripts/setup.sh >&2

version=$(sed -n 's/^project(aurelune VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
logged=$(sed -n '1s/^aurelune (\([^)]*\)).*/\1/p' dist/changelog)
if [ "$version" != "$logged" ]; then
  echo "package: the program is version $version but dist/changelog's last entry is $logged" >&2
  exit 1
fi
arch=$(dpkg --print-architecture)
deb="$out/aurelune_${version}_${arch}.deb"

# Debian's own hardening and optimisation flags, as a Debian build would use them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CFLAGS CXXFLAGS LDFLAGS
build="$top/build-package"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DAURELUNE_TESTS=OFF -DAURELUNE_BENCH=OFF -DAURELUNE_WERROR=OFF >&2
cmake --build "$build" -j"$(nproc)" >&2

work=$(mktemp -d "${TMPDIR:-/tmp}/aurelune-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
root="$work/root"
DESTDIR="$root" cmake --install "$build" >&2

# The font is Debian's own: the package links to it and depends on its package, and the
# licences travel in the copyright file instead of the data folder.
data="$root/usr/share/aurelune"
font_package=fonts-eurofurence
font=$(dpkg -L "$font_package" | grep '/eurof55.ttf$')
rm -f "$data/UnicaOne-Regular.ttf" "$data/UnicaOne-Regular.LICENSE.txt" "$data/LICENSES.md"
ln -s "$font" "$data/UnicaOne-Regular.ttf"

strip --strip-unneeded --remove-section=.comment --remove-section=.note "$root/usr/bin/aurelune"
doc="$root/usr/share/doc/aurelune"
{
  cat dist/copyright
  echo
  echo "Files: usr/share/aurelune/UnicaOne-Regular.ttf"
  # The font's own Copyright and License fields, from its package.
  awk 'BEGIN { RS = ""; FS = "\n" } /^Files: \*/ { print; exit }' "/usr/share/doc/$font_package/copyright" |
    sed '1d'
} >"$doc/copyright"
# A version without a Debian revision is a native package: its changelog is changelog.gz.
gzip -9n -c dist/changelog >"$doc/changelog.gz"
gzip -9n "$doc/lua-api.md" "$doc/conventions.md" "$root/usr/share/man/man1/aurelune.1"
install -D -m 0644 dist/lintian-overrides "$root/usr/share/lintian/overrides/aurelune"

find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "$root/usr/bin/aurelune"

# dpkg-shlibdeps reads a source package's control file; a minimal one stands in.
mkdir -p "$work/src/debian"
printf 'Source: aurelune\n\nPackage: aurelune\nArchitecture: any\n' >"$work/src/debian/control"
depends=$(cd "$work/src" && dpkg-shlibdeps -O "$root/usr/bin/aurelune" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')

mkdir -p "$root/DEBIAN"
(cd "$root" && find usr -type f -exec md5sum {} + | sort -k 2) >"$root/DEBIAN/md5sums"
cat >"$root/DEBIAN/control" <<CONTROL
Package: aurelune
Version: $version
Architecture: $arch
Maintainer: Aurelune developers <aurelune@example.org>
Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)
Depends: $depends, $font_package
Recommends: ffmpeg
Section: video
Priority: optional
Description: real-time audio-visual show, and the engine to write your own
 A show of 25 scenes drawn in step with its music: a flight past a stone
 figure and a shattering magazine cover, a tunnel of recursive polygon
 figures generated on the GPU, and animated credits. It plays full screen
 or in a window, rehearses any scene and records itself to a video.
 .
 The show is a Lua script running on the program's OpenGL engine. Shows of
 your own are written against the same engine, and can be edited live: the
 window runs the show again each time its script is saved.
CONTROL
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >&2
echo "$deb"
