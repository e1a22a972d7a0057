#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs every test.
# ./test.sh --durability ROUNDS also kills a purchasing game ROUNDS times (the profile's long
# durability run; the tests run a short one of 60 rounds).
set -euo pipefail
cd "$(dirname "$0")"
durability=0
while [[ $# -gt 0 ]]; do
    case "$1" in
    --durability)
        [[ $# -ge 2 && "$2" =~ ^[0-9]+$ ]] || { echo "test: --durability needs a number of rounds" >&2; exit 2; }
        durability=$2
        shift 2
        ;;
    *)
        echo "usage: ./test.sh [--durability ROUNDS]" >&2
        exit 2
        ;;
    esac
done
tools/setup.sh --tests
jobs=$(nproc)
# Format stage: every C++ file of the tree is as the repository's .clang-format writes it.
find src tests bench tools \( -name '*.cpp' -o -name '*.h' \) -print0 |
    xargs -0 clang-format --dry-run -Werror
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAGRACE_WERROR=ON >/dev/null
cmake --build build/test -j "$jobs"
# The club server's tests run on a throwaway PostgreSQL that ctest's fixture starts on 127.0.0.1
# (initdb in a new temporary folder, a free port; as an unprivileged user when run as root) and
# stops, removing it, after them: tools/club/pg_cluster.sh.
ctest --test-dir build/test --output-on-failure -j "$jobs" --timeout 600
if ((durability > 0)); then
    build/test/tests/profile_durability --rounds "$durability"
fi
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
# Web stage: the same game built for browsers (Emscripten and the libraries from Debian's source
# packages, cached in build/web-deps) and played in Debian's headless Chromium; its race must
# print what the desktop build prints for the same script and seed, and both time its frames.
# Then the page's loading is measured as a phone's, and the kept game is checked: a second
# visit and a start without a network fetch none of its files.
tools/web/build_web.sh build/web
web_out=build/web/test-out
mkdir -p "$web_out"
web_profile=$(mktemp -d)
# The desktop's race runs in a window (under Xvfb), every frame drawn, as the page draws it.
xvfb-run -a -s "-screen 0 1280x720x24" build/test/src/app/dragrace --window \
    --scenario tests/web/web_race.scenario --seed 1 --profile "$web_profile/profile.db" \
    >"$web_out/desktop.txt"
rm -rf "$web_profile"
node tests/web/browser_test.mjs build/web/site "$web_out/desktop.txt" "$web_out"
node tests/web/page_benchmark.mjs build/web/site "$web_out"
# Fuzz stage: a short bounded run of each libFuzzer target, in its own clang build.
if command -v clang++-14 >/dev/null 2>&1; then
    tests/fuzz/run_fuzz.sh 20
else
    echo "test: clang++-14 is missing, so the fuzz targets did not run"
fi
