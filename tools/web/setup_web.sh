#!/usr/bin/env bash
# Makes everything the web build needs: Emscripten and Chromium from Debian (installed only when
# missing), and SDL2, SDL2_image, SDL2_ttf, FreeType, Box2D, SQLite and nlohmann-json built with
# Emscripten from Debian's own source packages. The libraries are cached in DEPS_DIR, so a
# second run only checks them. Any failure stops with the reason and a non-zero exit.
# Usage: tools/web/setup_web.sh [DEPS_DIR]   (default: build/web-deps)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
deps=$(realpath -m "${1:-build/web-deps}")
jobs=$(nproc)

fail() {
    echo "setup_web: $*" >&2
    exit 1
}

as_root=()
if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null 2>&1 || fail "cannot install packages: run as root or install sudo"
    as_root=(sudo)
fi

packages=(emscripten chromium dpkg-dev tcl cmake ninja-build make python3 python3-fonttools)
missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if [[ ${#missing[@]} -gt 0 ]]; then
    echo "setup_web: installing ${missing[*]}"
    command -v apt-get >/dev/null 2>&1 || fail "cannot install ${missing[*]}: no apt-get here"
    export DEBIAN_FRONTEND=noninteractive
    "${as_root[@]}" apt-get update -qq || fail "apt-get update failed"
    "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" ||
        fail "apt-get could not install ${missing[*]}"
fi

# The source packages come from the same Debian archive, suites and key as the machine's own
# packages: a deb-src entry beside each Debian deb entry.
debian_src_entries() {
    local f
    for f in /etc/apt/sources.list.d/*.sources; do
        [[ -f "$f" ]] || continue
        awk 'BEGIN { RS = ""; ORS = "\n\n" }
             /(^|\n)Types:[^\n]*deb([ \t]|\n|$)/ && /(^|\n)URIs:[^\n]*\/debian/ {
                 sub(/(^|\n)Types:[^\n]*/, "Types: deb-src"); print }' "$f"
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -f "$f" ]] || continue
        awk '$1 == "deb" && /\/debian/ { $1 = "deb-src"; print }' "$f"
    done
}
if ! apt-cache showsrc --only-source libsdl2 2>/dev/null | grep -q '^Package:'; then
    entries=$(debian_src_entries)
    [[ -n "$entries" ]] || fail "no Debian archive entry in /etc/apt to take a deb-src entry from"
    echo "setup_web: adding deb-src entries for Debian's source packages"
    if grep -q '^Types:' <<<"$entries"; then
        printf '%s\n' "$entries" | "${as_root[@]}" tee /etc/apt/sources.list.d/dragrace-src.sources >/dev/null
    else
        printf '%s\n' "$entries" | "${as_root[@]}" tee /etc/apt/sources.list.d/dragrace-src.list >/dev/null
    fi
    "${as_root[@]}" apt-get update -qq || fail "apt-get update failed after adding deb-src entries"
    apt-cache showsrc --only-source libsdl2 2>/dev/null | grep -q '^Package:' ||
        fail "Debian's source packages are still unknown after adding deb-src entries"
fi

# Emscripten runs its JavaScript tools with the machine's node, which finds Debian's node-acorn
# only on this path.
export NODE_PATH=/usr/share/nodejs
# sed reads the whole version text: head would close the pipe on emcc, which then fails.
em_version=$(emcc --version | sed -n 1p)
recipe=$(sha256sum "$0" | cut -c1-16)
prefix="$deps/prefix"
mkdir -p "$deps/src" "$deps/build" "$prefix/.stamps"
web_flags="-O2 -pthread"
# What only opens files (the fonts, the profile's database) is built for size: the page sends
# less before its first screen, and none of it runs in a race's frame. The physics, SDL and the
# SVG rasteriser stay built for speed.
small_flags="-Os -pthread"

# Unpacks the newest version of source package $1 that the archive serves into $deps/src/$1 and
# prints its version. Versions that answer 404 (a security version already replaced) are
# skipped for the next older one.
fetch_source() {
    local name=$1 version tmp
    local versions
    versions=$(apt-cache showsrc --only-source "$name" | awk '/^Version:/ { print $2 }' | sort -V -r -u)
    [[ -n "$versions" ]] || fail "Debian has no source package $name"
    if [[ -f "$deps/src/$name/.version" ]]; then
        cat "$deps/src/$name/.version"
        return
    fi
    for version in $versions; do
        tmp=$(mktemp -d "$deps/src/.fetch-XXXXXX")
        if (cd "$tmp" && apt-get source -qq --only-source "$name=$version" >"$tmp.log" 2>&1); then
            rm -rf "$deps/src/$name"
            mv "$(find "$tmp" -mindepth 1 -maxdepth 1 -type d | head -1)" "$deps/src/$name"
            echo "$version" >"$deps/src/$name/.version"
            rm -rf "$tmp" "$tmp.log"
            echo "$version"
            return
        fi
        echo "setup_web: apt-get source $name=$version failed: $(tail -1 "$tmp.log")" >&2
        rm -rf "$tmp" "$tmp.log"
    done
    fail "cannot fetch the source package $name (tried $versions)"
}

# True when library $1 is built from version $2 with this recipe and this Emscripten.
is_built() {
    [[ -f "$prefix/.stamps/$1" && "$(cat "$prefix/.stamps/$1")" == "$2 $recipe $em_version" ]]
}
mark_built() {
    echo "$2 $recipe $em_version" >"$prefix/.stamps/$1"
}

# Configures, builds and installs the CMake project in $deps/src/$1 with Emscripten, compiled
# with $flags (default: $web_flags).
cmake_library() {
    local name=$1
    shift
    local flags=${flags:-$web_flags}
    local version
    version=$(fetch_source "$name")
    is_built "$name" "$version" && return
    echo "setup_web: building $name $version with Emscripten"
    rm -rf "$deps/build/$name"
    emcmake cmake -S "$deps/src/$name" -B "$deps/build/$name" -G Ninja \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
        -DCMAKE_PREFIX_PATH="$prefix" "$@" >"$deps/build/$name.log" 2>&1 ||
        fail "cannot configure $name (see $deps/build/$name.log)"
    cmake --build "$deps/build/$name" -j "$jobs" >>"$deps/build/$name.log" 2>&1 ||
        fail "cannot build $name (see $deps/build/$name.log)"
    cmake --install "$deps/build/$name" >>"$deps/build/$name.log" 2>&1 ||
        fail "cannot install $name (see $deps/build/$name.log)"
    mark_built "$name" "$version"
}

cmake_library libsdl2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_PTHREADS=ON
# The game's fonts are TrueType: FreeType registers only the modules that open, hint and draw
# them (its CMake build compiles every module; the linker keeps the registered ones).
fetch_source freetype >/dev/null
cat >"$deps/src/freetype/include/freetype/config/ftmodule.h" <<'MODULES'
/* The modules the game's TrueType fonts need (written by tools/web/setup_web.sh). */
FT_USE_MODULE( FT_Module_Class, autofit_module_class )
FT_USE_MODULE( FT_Driver_ClassRec, tt_driver_class )
FT_USE_MODULE( FT_Module_Class, psnames_module_class )
FT_USE_MODULE( FT_Module_Class, sfnt_module_class )
FT_USE_MODULE( FT_Renderer_Class, ft_smooth_renderer_class )
FT_USE_MODULE( FT_Renderer_Class, ft_raster1_renderer_class )
MODULES
flags=$small_flags cmake_library freetype -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
flags=$small_flags cmake_library libsdl2-ttf -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF
# The game's art is SVG and PNG: SDL_image reads no other format.
cmake_library libsdl2-image -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_VENDORED=OFF \
    -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF \
    -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_BMP=OFF -DSDL2IMAGE_GIF=OFF \
    -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF \
    -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF \
    -DSDL2IMAGE_XV=OFF
cmake_library box2d -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_TESTBED=OFF -DBOX2D_BUILD_DOCS=OFF
cmake_library nlohmann-json3 -DJSON_BuildTests=OFF -DJSON_Install=ON

# SQLite's source tree makes its single-file sqlite3.c with the host's tools; that one file is
# then compiled with Emscripten.
version=$(fetch_source sqlite3)
if ! is_built sqlite3 "$version"; then
    echo "setup_web: building sqlite3 $version with Emscripten"
    b="$deps/build/sqlite3"
    rm -rf "$b" && mkdir -p "$b"
    (cd "$b" && "$deps/src/sqlite3/configure" --disable-tcl && make sqlite3.c) >"$b.log" 2>&1 ||
        fail "cannot make sqlite3.c (see $b.log)"
    emcc $small_flags -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DEFAULT_MEMSTATUS=0 \
        -DSQLITE_OMIT_DEPRECATED -DSQLITE_OMIT_SHARED_CACHE \
        -c "$b/sqlite3.c" -o "$b/sqlite3.o" >>"$b.log" 2>&1 || fail "cannot compile sqlite3.c (see $b.log)"
    mkdir -p "$prefix/lib" "$prefix/include"
    rm -f "$prefix/lib/libsqlite3.a"
    emar rcs "$prefix/lib/libsqlite3.a" "$b/sqlite3.o"
    cp "$b/sqlite3.h" "$b/sqlite3ext.h" "$prefix/include/"
    mark_built sqlite3 "$version"
fi

echo "setup_web: the web libraries are ready in $prefix"
