#!/usr/bin/env bash
# Builds the game for web browsers into build/web/page (dragrace.html and what it loads):
# sets up Emscripten and the libraries first (tools/web/setup_web.sh, cached), then builds with
# the same CMake files as the desktop.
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
echo "build_web: the page is $build/page/dragrace.html"
