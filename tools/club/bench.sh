#!/usr/bin/env bash
# Builds and runs the club's benchmarks (tests/club_load/club_bench.cpp) against a throwaway
# PostgreSQL on 127.0.0.1, which it stops afterwards. Extra arguments go to club_bench
# (--seconds S for each load, at most 60; --rate R for the steady load, passes a second).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build/release"
"$root/tools/setup.sh" --tests
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target club_bench dragrace-club
state="$build/club-bench-db.state"
trap '"$root/tools/club/pg_cluster.sh" stop-temp "$state"' EXIT
"$root/tools/club/pg_cluster.sh" start-temp "$state"
DRAGRACE_CLUB_DB_STATE="$state" SDL_VIDEODRIVER=dummy ALSOFT_DRIVERS=null \
    "$build/tests/club_bench" "$@"
