#!/usr/bin/env bash
# Builds the libraries of the web build for WebAssembly from Debian's source
# packages, into a folder of the build tree:
#
#   app/web/build_deps.sh DEPS_DIR [JOBS]
#
#   DEPS_DIR/src/      the unpacked source packages (apt-get source)
#   DEPS_DIR/prefix/   what they install: lib/*.a, include/, lib/pkgconfig/*.pc,
#                      lib/cmake/SDL2; the web CMake toolchain looks only here
#
# Bullet (its physics libraries only), SDL2 (its emscripten video, events and
# audio), Dear ImGui's core with its SDL2 and OpenGL 3 (as GLES 3) backends,
# and stb's implementations are built; OpenAL and the GLES 3 headers come with
# emscripten. nlohmann-json and the desktop GL header are headers of the
# installed Debian packages, reached through links in the prefix so that no
# other host header is on the web build's include path. Each library is built
# once (a stamp file per library); delete DEPS_DIR to start again.
set -euo pipefail

deps=${1:?usage: build_deps.sh DEPS_DIR [JOBS]}
jobs=${2:-3}
mkdir -p "$deps/src" "$deps/prefix"
deps=$(cd "$deps" && pwd)
src=$deps/src
prefix=$deps/prefix
stamps=$deps/stamps
mkdir -p "$stamps" "$prefix/lib/pkgconfig" "$prefix/include"

# emscripten's JavaScript optimizer needs Debian's acorn module, which a Node.js
# from outside Debian does not look for by itself.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
export PKG_CONFIG_PATH=

say() { printf '== web deps: %s\n' "$*"; }

# The unpacked source of a Debian source package, fetched on first use.
# apt-get source needs deb-src lines; Makefile's web-deps target adds them.
source_dir() {
    local pkg=$1 dir
    dir=$(find "$src" -maxdepth 1 -mindepth 1 -type d -name "$pkg-*" | sort | tail -n1)
    if [ -z "$dir" ]; then
        (cd "$src" && apt-get source -qq "$pkg" >/dev/null 2>"$src/$pkg.log") || {
            echo "build_deps.sh: apt-get source $pkg failed (see $src/$pkg.log; are deb-src lines configured?)" >&2
            exit 1
        }
        dir=$(find "$src" -maxdepth 1 -mindepth 1 -type d -name "$pkg-*" | sort | tail -n1)
    fi
    echo "$dir"
}

build_stb() {
    [ -e "$stamps/stb" ] && return
    say "stb"
    local dir; dir=$(source_dir libstb)
    # The implementations the game and ImGui use, compiled as Debian's
    # Makefile does (the rectangle packer and the font rasteriser together, so
    # the font code uses that packer and not a copy of its own); the others (a
    # lexer, a tile editor, a leak checker) are of no use in the browser.
    local objs=()
    mkdir -p "$deps/obj/stb"
    for h in stb_image stb_image_write stb_perlin; do
        local up; up=$(echo "$h" | tr a-z A-Z)
        cp "$dir/$h.h" "$deps/obj/stb/$h.c"
        emcc -O2 -fwrapv -I"$dir" -D"${up}_IMPLEMENTATION" -c "$deps/obj/stb/$h.c" -o "$deps/obj/stb/$h.o"
        objs+=("$deps/obj/stb/$h.o")
    done
    emcc -O2 -fwrapv -I"$dir" -c "$dir/stb_rect_pack_truetype.c" -o "$deps/obj/stb/stb_rect_pack_truetype.o"
    objs+=("$deps/obj/stb/stb_rect_pack_truetype.o")
    rm -f "$prefix/lib/libstb.a"
    emar rcs "$prefix/lib/libstb.a" "${objs[@]}"
    mkdir -p "$prefix/include/stb"
    cp "$dir"/*.h "$prefix/include/stb/"
    sed "s|@prefix@|$prefix|; s|@libdir@|lib|; s|@includedir@|include/stb|" "$dir/stb.pc.in" >"$prefix/lib/pkgconfig/stb.pc"
    touch "$stamps/stb"
}

build_sdl2() {
    [ -e "$stamps/sdl2" ] && return
    say "SDL2"
    local dir; dir=$(source_dir libsdl2)
    # No threads (the page runs on the browser's main thread) and no shared library.
    emcmake cmake -S "$dir" -B "$deps/obj/sdl2" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_THREADS=OFF -DSDL_PTHREADS=OFF \
        -DSDL2_DISABLE_SDL2MAIN=ON >"$deps/obj/sdl2.log" 2>&1 || { tail -30 "$deps/obj/sdl2.log" >&2; exit 1; }
    cmake --build "$deps/obj/sdl2" -j "$jobs" >>"$deps/obj/sdl2.log" 2>&1 || { tail -30 "$deps/obj/sdl2.log" >&2; exit 1; }
    cmake --install "$deps/obj/sdl2" >>"$deps/obj/sdl2.log" 2>&1
    touch "$stamps/sdl2"
}

build_bullet() {
    # Single precision, as Debian's desktop library is, and no fused
    # multiply-adds (wasm has none, but the compiler would fold constant ones
    # fused), so both builds step alike. The stamp holds the flags, so a
    # change of them builds the library again.
    local flags="-ffp-contract=off"
    [ "$(cat "$stamps/bullet" 2>/dev/null)" = "$flags" ] && return
    say "Bullet"
    local dir; dir=$(source_dir bullet)
    rm -rf "$deps/obj/bullet"
    emcmake cmake -S "$dir" -B "$deps/obj/bullet" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
        -DBUILD_SHARED_LIBS=OFF -DINSTALL_LIBS=ON -DBUILD_EXTRAS=OFF -DBUILD_BULLET2_DEMOS=OFF -DBUILD_CPU_DEMOS=OFF \
        -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_UNIT_TESTS=OFF -DBUILD_PYBULLET=OFF -DBUILD_ENET=OFF -DBUILD_CLSOCKET=OFF \
        -DUSE_DOUBLE_PRECISION=OFF -DBUILD_BULLET3=OFF -DUSE_GLUT=OFF -DUSE_GRAPHICAL_BENCHMARK=OFF \
        >"$deps/obj/bullet.log" 2>&1 || { tail -30 "$deps/obj/bullet.log" >&2; exit 1; }
    cmake --build "$deps/obj/bullet" -j "$jobs" >>"$deps/obj/bullet.log" 2>&1 || { tail -30 "$deps/obj/bullet.log" >&2; exit 1; }
    cmake --install "$deps/obj/bullet" >>"$deps/obj/bullet.log" 2>&1
    echo "$flags" >"$stamps/bullet"
}

build_imgui() {
    [ -e "$stamps/imgui" ] && return
    say "Dear ImGui"
    local dir; dir=$(source_dir imgui)
    # Debian's own Makefile, with the core and the two backends the game uses.
    # GLES 3 for WebGL 2, so the backend takes the "#version 300 es" shaders.
    make -C "$dir" -j "$jobs" CC=emcc CXX=em++ AR=emar MULTIARCH=wasm32 PREFIX="$prefix" LIBDIR=lib \
        LIBS=sdl2 CXXFLAGS="-O2 -DIMGUI_IMPL_OPENGL_ES3" \
        SRCS="imgui.cpp imgui_draw.cpp imgui_tables.cpp imgui_widgets.cpp imgui_demo.cpp backends/imgui_impl_opengl3.cpp backends/imgui_impl_sdl.cpp" \
        CPPFLAGS="-I. -I$prefix/include -DIMGUI_DISABLE_STB_RECT_PACK_IMPLEMENTATION -DIMGUI_STB_RECT_PACK_FILENAME=\"<stb/stb_rect_pack.h>\" -DIMGUI_DISABLE_STB_TRUETYPE_IMPLEMENTATION -DIMGUI_STB_TRUETYPE_FILENAME=\"<stb/stb_truetype.h>\" $(pkg-config --cflags-only-I sdl2)" \
        VERSION=1.86 install >"$deps/obj-imgui.log" 2>&1 || { tail -30 "$deps/obj-imgui.log" >&2; exit 1; }
    touch "$stamps/imgui"
}

# Headers of installed Debian packages that are the same on every platform.
link_headers() {
    [ -d /usr/include/nlohmann ] || { echo "build_deps.sh: nlohmann-json3-dev is not installed" >&2; exit 1; }
    ln -sfn /usr/include/nlohmann "$prefix/include/nlohmann"
    mkdir -p "$prefix/include/GL" "$prefix/lib/cmake/nlohmann_json"
    ln -sf /usr/include/GL/glcorearb.h "$prefix/include/GL/glcorearb.h"
    cat >"$prefix/lib/cmake/nlohmann_json/nlohmann_jsonConfig.cmake" <<EOF
# nlohmann-json's headers for the web build (they hold no platform code).
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "$prefix/include")
endif()
set(nlohmann_json_FOUND TRUE)
EOF
    cat >"$prefix/lib/cmake/nlohmann_json/nlohmann_jsonConfigVersion.cmake" <<EOF
set(PACKAGE_VERSION "3")
set(PACKAGE_VERSION_COMPATIBLE TRUE)
EOF
    # OpenAL is emscripten's own (-lopenal, on Web Audio).
    cat >"$prefix/lib/pkgconfig/openal.pc" <<EOF
Name: openal
Description: emscripten's OpenAL on Web Audio
Version: 1.1
Libs: -lopenal
Cflags:
EOF
}

link_headers
build_stb
build_sdl2
build_bullet
build_imgui
say "ready in $prefix"
