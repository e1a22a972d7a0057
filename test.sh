#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh --tests
jobs=$(nproc)
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAGRACE_WERROR=ON >/dev/null
cmake --build build/test -j "$jobs"
ctest --test-dir build/test --output-on-failure -j "$jobs" --timeout 600
# Sanitizer stage: the whole suite again, built with AddressSanitizer and
# UndefinedBehaviorSanitizer; a finding fails the test that met it. Windows are made by the dummy
# video driver (the offscreen one leaks inside the system's graphics libraries); the one test
# that opens an X11 window under Xvfb meets leaks of D-Bus and Mesa, suppressed by
# tests/sanitizer/lsan.supp, and the full unwinder lets the suppressions see those frames.
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAGRACE_WERROR=ON \
    -DDRAGRACE_SANITIZE=ON >/dev/null
cmake --build build/asan -j "$jobs"
SDL_VIDEODRIVER=dummy ASAN_OPTIONS=fast_unwind_on_malloc=0 UBSAN_OPTIONS=print_stacktrace=1 \
    LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer/lsan.supp" \
    ctest --test-dir build/asan --output-on-failure -j "$jobs" --timeout 600
# Fuzz stage: a short bounded run of each libFuzzer target, in its own clang build.
if command -v clang++-14 >/dev/null 2>&1; then
    tests/fuzz/run_fuzz.sh 20
else
    echo "test: clang++-14 is missing, so the fuzz targets did not run"
fi
