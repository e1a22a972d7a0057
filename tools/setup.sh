#!/usr/bin/env bash
# Installs the Debian packages the game and its tests need, and only when one is missing.
# Usage: tools/setup.sh [--tests]
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libbox2d-dev libopenal-dev
    libsqlite3-dev sqlite3 nlohmann-json3-dev libenet-dev fonts-dejavu-core
    libpq-dev postgresql-15 libcpp-httplib-dev libssl-dev libcurl4-openssl-dev python3
)
if [[ "${1:-}" == "--tests" ]]; then
    packages+=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth clang-14 libclang-rt-14-dev
        clang-format python3-fonttools)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if [[ ${#missing[@]} -eq 0 ]]; then
    exit 0
fi

echo "setup: installing ${missing[*]}"
if ! command -v apt-get >/dev/null 2>&1; then
    echo "setup: cannot install ${missing[*]}: this is not a Debian system with apt-get" >&2
    exit 1
fi
sudo=()
if [[ $(id -u) -ne 0 ]]; then
    if command -v sudo >/dev/null 2>&1; then
        sudo=(sudo)
    else
        echo "setup: cannot install ${missing[*]}: run as root or install sudo" >&2
        exit 1
    fi
fi
export DEBIAN_FRONTEND=noninteractive
if ! "${sudo[@]}" apt-get update -qq || ! "${sudo[@]}" apt-get install -y -qq "${missing[@]}"; then
    echo "setup: apt-get could not install ${missing[*]}; install them by hand and run again" >&2
    exit 1
fi
