#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh --tests
jobs=$(nproc)
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAGRACE_WERROR=ON >/dev/null
cmake --build build/test -j "$jobs"
ctest --test-dir build/test --output-on-failure -j "$jobs" --timeout 600
# Fuzz stage: a short bounded run of each libFuzzer target, in its own clang build.
if command -v clang++-14 >/dev/null 2>&1; then
    tests/fuzz/run_fuzz.sh 20
else
    echo "test: clang++-14 is missing, so the fuzz targets did not run"
fi
