#!/usr/bin/env bash
# Builds the game for web browsers: sets up Emscripten and the libraries first
# (tools/web/setup_web.sh, cached), builds with the same CMake files as the desktop into
# build/web/page (dragrace.html and what it loads), then makes the site a host serves from it
# in build/web/site (files named by their hash, the manifest and its icons, the service worker:
# tools/web/make_site.mjs).
# Usage: tools/web/build_web.sh [BUILD_DIR]   (default: build/web)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/web}
tools/web/setup_web.sh build/web-deps
# Emscripten's JavaScript tools find Debian's node-acorn only on this path.
export NODE_PATH=/usr/share/nodejs
if [[ ! -f "$build/CMakeCache.txt" ]]; then
    emcmake cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRAGRACE_WERROR=ON \
        -DDRAGRACE_WEB_DEPS="$(pwd)/build/web-deps/prefix" >/dev/null
fi
cmake --build "$build" -j "$(nproc)"
# The icons are drawn by the rasteriser that draws the game's art, run in node.
rasterise=$build/site-tools/rasterise.js
if [[ ! -f "$rasterise" || tools/web/rasterise.c -nt "$rasterise" ]]; then
    mkdir -p "$build/site-tools"
    emcc -O2 -Wall -Wextra -Werror -isystem build/web-deps/src/libsdl2-image tools/web/rasterise.c \
        -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -o "$rasterise"
fi
node tools/web/make_site.mjs "$build/page" "$build/site" "$rasterise"
echo "build_web: the site is $build/site (its page: dragrace.html)"
