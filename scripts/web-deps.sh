#!/usr/bin/env bash
# Builds the four C libraries the page links (Lua 5.3 as C++, FreeType, libogg, libvorbis) from
# Debian's own source packages with Emscripten, once, into DEPS/prefix. GLFW and the WebGL
# headers come with Emscripten; glm, stb and picojson are headers, taken from Debian's packages.
#
#   bash scripts/web-deps.sh build-web/deps
#
# Emscripten's ports would download the same libraries from elsewhere; this machine reaches
# only Debian's mirror, and the page should link what the desktop build links.
set -euo pipefail

deps=$(realpath -m "${1:?usage: web-deps.sh DEPS_DIR}")
prefix=$deps/prefix
stamp=$prefix/.built-v2
if [ -f "$stamp" ]; then
  echo "web-deps: present in $prefix"
  exit 0
fi

export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
jobs=$(nproc)
src=$deps/src
rm -rf "$prefix"
mkdir -p "$src" "$prefix/include" "$prefix/lib"

# The source packages, from the mirror apt already uses.
if ! ls "$src"/lua5.3-*/ >/dev/null 2>&1 || ! ls "$src"/freetype-*/ >/dev/null 2>&1 ||
   ! ls "$src"/libogg-*/ >/dev/null 2>&1 || ! ls "$src"/libvorbis-*/ >/dev/null 2>&1; then
  (cd "$src" && apt-get source -qq lua5.3 freetype libogg libvorbis)
fi
lua_dir=$(ls -d "$src"/lua5.3-*/ | head -n1)
freetype_dir=$(ls -d "$src"/freetype-*/ | head -n1)
ogg_dir=$(ls -d "$src"/libogg-*/ | head -n1)
vorbis_dir=$(ls -d "$src"/libvorbis-*/ | head -n1)

cflags=(-O2)

# Lua, compiled as C++ like Debian's lua5.3-c++ so that an error unwinds C++ frames (and their
# destructors) between a pcall and the error; the standalone interpreter and compiler are left out.
echo "web-deps: Lua from $lua_dir"
objs=()
mkdir -p "$deps/obj/lua" "$prefix/include/lua5.3"
# Debian's luaconf.h names the architecture in its module paths; the page loads no C modules.
cat >"$prefix/include/lua5.3/lua5.3-deb-multiarch.h" <<'EOF'
#ifndef _LUA_DEB_MULTIARCH_
#define _LUA_DEB_MULTIARCH_
#define DEB_HOST_MULTIARCH "wasm32-emscripten"
#endif
EOF
for f in "$lua_dir"/src/*.c; do
  case "$(basename "$f")" in lua.c | luac.c) continue ;; esac
  o=$deps/obj/lua/$(basename "${f%.c}").o
  em++ -x c++ "${cflags[@]}" -fexceptions -DLUA_COMPAT_5_2 -I"$prefix/include/lua5.3" -c "$f" -o "$o"
  objs+=("$o")
done
emar rcs "$prefix/lib/liblua5.3-c++.a" "${objs[@]}"
cp "$lua_dir"/src/{lua.h,luaconf.h,lualib.h,lauxlib.h,lua.hpp} "$prefix/include/lua5.3/"

# FreeType: only what reads the show's TrueType face.
echo "web-deps: FreeType from $freetype_dir"
emcmake cmake -S "$freetype_dir" -B "$deps/obj/freetype" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
  -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON \
  -DFT_DISABLE_BROTLI=ON >/dev/null
cmake --build "$deps/obj/freetype" -j"$jobs" >/dev/null
cmake --install "$deps/obj/freetype" >/dev/null

# libogg: its CMake probes for integer types in a way Emscripten's toolchain fails, so its few
# files are compiled directly with the types written out.
echo "web-deps: libogg from $ogg_dir"
mkdir -p "$prefix/include/ogg" "$deps/obj/ogg"
cp "$ogg_dir"/include/ogg/ogg.h "$ogg_dir"/include/ogg/os_types.h "$prefix/include/ogg/"
cat >"$prefix/include/ogg/config_types.h" <<'EOF'
#ifndef __CONFIG_TYPES_H__
#define __CONFIG_TYPES_H__
#include <stdint.h>
typedef int16_t ogg_int16_t;
typedef uint16_t ogg_uint16_t;
typedef int32_t ogg_int32_t;
typedef uint32_t ogg_uint32_t;
typedef int64_t ogg_int64_t;
typedef uint64_t ogg_uint64_t;
#endif
EOF
objs=()
for f in "$ogg_dir"/src/bitwise.c "$ogg_dir"/src/framing.c; do
  o=$deps/obj/ogg/$(basename "${f%.c}").o
  emcc "${cflags[@]}" -I"$prefix/include" -c "$f" -o "$o"
  objs+=("$o")
done
emar rcs "$prefix/lib/libogg.a" "${objs[@]}"

# libvorbis: the decoder and vorbisfile; the analysis tools in lib/ are programs of their own.
echo "web-deps: libvorbis from $vorbis_dir"
mkdir -p "$prefix/include/vorbis" "$deps/obj/vorbis"
cp "$vorbis_dir"/include/vorbis/codec.h "$vorbis_dir"/include/vorbis/vorbisfile.h "$prefix/include/vorbis/"
objs=()
for f in "$vorbis_dir"/lib/*.c; do
  case "$(basename "$f")" in barkmel.c | tone.c | psytune.c) continue ;; esac
  o=$deps/obj/vorbis/$(basename "${f%.c}").o
  emcc "${cflags[@]}" -I"$prefix/include" -I"$vorbis_dir/include" -I"$vorbis_dir/lib" -c "$f" -o "$o"
  objs+=("$o")
done
emar rcs "$prefix/lib/libvorbis.a" "${objs[@]}"

# stb's image reader and writer: Debian ships them as headers with a library built from them;
# the page's library is built from the same headers.
mkdir -p "$deps/obj/stb"
printf '#define STB_IMAGE_IMPLEMENTATION\n#include <stb_image.h>\n#define STB_IMAGE_WRITE_IMPLEMENTATION\n#include <stb_image_write.h>\n' \
  >"$deps/obj/stb/stb.c"
emcc "${cflags[@]}" -I/usr/include/stb -c "$deps/obj/stb/stb.c" -o "$deps/obj/stb/stb.o"
emar rcs "$prefix/lib/libstb.a" "$deps/obj/stb/stb.o"

# Header-only libraries, from the Debian packages the desktop build uses. Linked rather than
# added as /usr/include, whose C library headers are not Emscripten's.
for header in /usr/include/glm /usr/include/stb /usr/include/picojson.h; do
  [ -e "$header" ] || { echo "web-deps: $header is missing; run scripts/setup.sh" >&2; exit 1; }
  ln -sfn "$header" "$prefix/include/$(basename "$header")"
done

touch "$stamp"
echo "web-deps: built into $prefix"
