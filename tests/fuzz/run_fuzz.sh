#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one for a bounded time, starting from the
# shipped content files, the tests' content files and every scenario script (and the examples in
# docs/scenarios.md). Fails when a target crashes, trips AddressSanitizer or
# UndefinedBehaviorSanitizer, or breaks one of its checks; the input that did it is kept in the
# fuzz build folder's crashes/.
# Usage: tests/fuzz/run_fuzz.sh [seconds per target, default 20]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-20}
build="$root/build/fuzz"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++-14 -DDRAGRACE_FUZZ=ON >/dev/null
cmake --build "$build" --target content_fuzz scenario_fuzz

# Seeds are copied under names made from their paths, so that two files called garage.json in
# different folders both count. The corpus folders keep what earlier runs found.
seeds="$build/seeds"
rm -rf "$seeds"
mkdir -p "$seeds/content" "$seeds/scenario" "$build/corpus/content" "$build/corpus/scenario" \
    "$build/crashes"
while IFS= read -r -d '' file; do
    cp "$file" "$seeds/content/$(realpath --relative-to="$root" "$file" | tr / _)"
done < <(find "$root/content" "$root/tests/data" -name '*.json' -print0)
while IFS= read -r -d '' file; do
    cp "$file" "$seeds/scenario/$(realpath --relative-to="$root" "$file" | tr / _)"
done < <(find "$root/tests" "$root/content" -name '*.scenario' -print0)
awk -v dir="$seeds/scenario" '
    /^```scenario$/ { n++; out = dir "/docs_example_" n ".scenario"; next }
    /^```/ { out = ""; next }
    out != "" { print > out }
' "$root/docs/scenarios.md"

# Dictionaries: the words each format is made of, so that mutations reach past the first check.
printf '"%s"\n' '{' '}' '[' ']' ':' ',' '\"' 'true' 'false' 'null' '-0' '1e400' '3e10' \
    '2147483648' '\"name\"' '\"tag\"' '\"layer\"' '\"active\"' '\"position\"' \
    '\"rotation\"' '\"scale\"' '\"components\"' '\"children\"' '\"type\"' '\"objects\"' \
    '\"physics\"' '\"background\"' '\"gravity\"' '\"ignore\"' '\"scenes\"' '\"friction\"' \
    '\"bounciness\"' '.json' '.svg' '.wav' >"$build/content.dict"
printf '"%s"\n' load frames steps seconds call print expect key-set key-print key-expect exists \
    expect-missing expect-active echo log-expect seed int float string true false '==' '!=' '<=' \
    '>=' '~=' '#' '\"' '\\' '\\\"' >"$build/scenario.dict"

status=0
for target in content_fuzz scenario_fuzz; do
    kind=${target%_fuzz}
    echo "fuzz: $target for ${seconds} s from $(ls "$seeds/$kind" | wc -l) seeds"
    if ! "$build/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -dict="$build/$kind.dict" -artifact_prefix="$build/crashes/$target-" \
        "$build/corpus/$kind" "$seeds/$kind" 2>"$build/$target.log"; then
        # The report from its first line (sanitizer, uncaught exception or broken check), and
        # the file libFuzzer kept.
        awk '/ERROR: |runtime error:|terminate called|deadly signal/ && !n { n = 1 }
             n && n++ <= 30' "$build/$target.log" >&2
        grep -E '^artifact_prefix=|^Test unit written' "$build/$target.log" >&2 || true
        echo "fuzz: $target failed (full log: $build/$target.log); reproduce with" \
            "$build/tests/fuzz/$target <the test unit above>" >&2
        status=1
    else
        grep -E '^stat::number_of_executed_units|^stat::new_units_added' "$build/$target.log" |
            sed "s/^/fuzz: $target /"
    fi
done
exit $status
