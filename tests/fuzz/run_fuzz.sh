#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one for a bounded time, starting from the
# shipped content files, the tests' content files and every scenario script (and the examples in
# docs/scenarios.md), for the settings reader from the shipped settings and a few players' files,
# for the networked race's messages from a few sequences of good ones, for the pass reader
# from a recorded pass and a few broken ones, and for the club server's request readers from a
# few requests around that pass. Fails when a target
# crashes, trips AddressSanitizer or UndefinedBehaviorSanitizer, or breaks one of its checks; the
# input that did it is kept in the fuzz build folder's crashes/.
# Usage: tests/fuzz/run_fuzz.sh [seconds per target, default 20]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-20}
build="$root/build/fuzz"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++-14 -DDRAGRACE_FUZZ=ON >/dev/null
cmake --build "$build" --target content_fuzz scenario_fuzz net_message_fuzz settings_fuzz \
    pass_fuzz club_request_fuzz

# Seeds are copied under names made from their paths, so that two files called garage.json in
# different folders both count. The corpus folders keep what earlier runs found.
seeds="$build/seeds"
rm -rf "$seeds"
mkdir -p "$seeds/content" "$seeds/scenario" "$seeds/net_message" "$seeds/settings" \
    "$seeds/pass" "$seeds/club_request" "$build/corpus/content" "$build/corpus/scenario" \
    "$build/corpus/net_message" "$build/corpus/settings" "$build/corpus/pass" \
    "$build/corpus/club_request" "$build/crashes"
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

cp "$root/content/settings.json" "$seeds/settings/content_settings.json"
cp "$root/content/settings_web.json" "$seeds/settings/content_settings_web.json"
printf '{"musicVolume": 0.25, "speedUnits": "mph", "windowSize": [1600, 900]}' \
    >"$seeds/settings/player"
printf '{"adverts": false, "keyboardHelpSeen": true, "fullscreen": true}' >"$seeds/settings/flags"

# Passes: one the game recorded, one cut short and one whose input goes back in time.
cp "$root/tests/data/passes/race_win.json" "$seeds/pass/race_win.json"
head -c 3000 "$root/tests/data/passes/race_win.json" >"$seeds/pass/truncated"
sed 's/"step":343/"step":3/' "$root/tests/data/passes/race_win.json" >"$seeds/pass/backwards"

# Club requests: four lines (Authorization, X-Club-Name, limit, pass id or car) and a body
# (tests/fuzz/club_request_fuzz.cpp).
key=$(printf 'a%.0s' {1..64})
printf 'Bearer %s\nPlayer123456\n10\n42\n' "$key" >"$seeds/club_request/good"
cat "$root/tests/data/passes/race_win.json" >>"$seeds/club_request/good"
printf 'Bearer %s\nFast%%20Ana%%C3%%A9\n100\nhatch\n' "$key" >"$seeds/club_request/escaped"
head -c 2000 "$root/tests/data/passes/race_win.json" >>"$seeds/club_request/escaped"
printf 'Basic x\n%%ZZ\n0\n-1\n{}' >"$seeds/club_request/bad"

# Message runs: the role byte (1 hosts, 0 joins), then each message as its length and its bytes,
# little-endian (tests/fuzz/net_message_fuzz.cpp). A hello for car 2 and a stake of 150, then the
# looks, a state of a car at x 12.5 and the host's start, and pings and pongs.
hello='\x07\x01\x02\x00\x96\x00\x00\x00'
tuning='\x10\x02\x01\x00\x00\x00\x02\x00\x01\x00\x00\x00\x01\x00\x05\x00\x01'
colors='\x19\x03\x00\x00\x80\x3f\x00\x00\x80\x3e\x00\x00\x00\x00\x00\x00\x00\x00'
colors+='\x00\x00\x00\x3f\x00\x00\x80\x3f'
decal='\x13\x04\x03\x00\x00\x00\x20\xc0\x00\x00\x40\x3f\x00\x00\xa0\x3f\x00\x00\x14\xc2'
state='\x28\x05\xe8\x03\x00\x00\x64\x00\x00\x00\x00\x00\x00\x00\x00\x00\x48\x41'
state+='\x00\x00\x80\x3e\x00\x00\xc0\xbf\x00\x00\x20\x42\x00\x00\x00\x00\xcd\xcc'
state+='\x4c\x3f\x02\x01\x00'
start='\x05\x06\x64\x00\x00\x00'
printf '\x00'"$hello$tuning$colors$decal$state$start" >"$seeds/net_message/joiner_race"
printf '\x01'"$hello$tuning$colors$state"'\x05\x07\x10\x00\x00\x00\x05\x08\xe0\x03\x00\x00' \
    >"$seeds/net_message/host_race"

# Dictionaries: the words each format is made of, so that mutations reach past the first check.
printf '"%s"\n' '{' '}' '[' ']' ':' ',' '\"' 'true' 'false' 'null' '-0' '1e400' '3e10' \
    '2147483648' '\"name\"' '\"tag\"' '\"layer\"' '\"active\"' '\"position\"' \
    '\"rotation\"' '\"scale\"' '\"components\"' '\"children\"' '\"type\"' '\"objects\"' \
    '\"physics\"' '\"background\"' '\"gravity\"' '\"ignore\"' '\"scenes\"' '\"friction\"' \
    '\"bounciness\"' '.json' '.svg' '.wav' >"$build/content.dict"
printf '"%s"\n' '{' '}' '[' ']' ':' ',' '\"' 'true' 'false' 'null' '-0' '1e400' '0.5' '1e-400' \
    '16384' '320' '\"privacyPolicies\"' '\"https://a.example.org\"' '\"advertProvider\"' \
    '\"adverts\"' '\"masterVolume\"' '\"musicVolume\"' '\"effectsVolume\"' '\"speedUnits\"' \
    '\"km/h\"' '\"mph\"' '\"fullscreen\"' '\"windowSize\"' '\"keyboardHelpSeen\"' \
    >"$build/settings.dict"
printf '"%s"\n' load frames steps seconds call print expect key-set key-print key-expect exists \
    expect-missing expect-active echo log-expect seed int float string true false '==' '!=' '<=' \
    '>=' '~=' '#' '\"' '\\' '\\\"' >"$build/scenario.dict"

printf '"%s"\n' '{' '}' '[' ']' ':' ',' '\"' 'null' '-1' '1e400' '180000' '12000' \
    '\"version\"' '\"content\"' '\"seed\"' '\"setup\"' '\"ints\"' '\"floats\"' \
    '\"frames\"' '\"inputs\"' '\"frame\"' '\"step\"' '\"input\"' '\"at\"' \
    '\"events\"' '\"hooks\"' '\"gas-down\"' '\"shift-up\"' '\"nitrous-on\"' \
    '\"finish\"' '\"splits\"' '\"0000000000000000\"' >"$build/pass.dict"

status=0
printf '"%s"\n' '\x01' '\x02' '\x03' '\x04' '\x05' '\x06' '\x07' '\x08' '\x00\x00\xc0\x7f' \
    '\x00\x00\x80\x7f' '\xff\xff' '\xff\xff\xff\xff' >"$build/net_message.dict"

printf '"%s"\n' 'Bearer ' '%20' '%C3%A9' '%0A' '%E2%80%AE' '\x0a' '100' '101' \
    '9223372036854775808' '\"finish\"' '\"setup\"' '\"ints\"' '\"floats\"' \
    '\"hatchTurboStage\"' '\"hatchGear1Ratio\"' '\"time\"' '\"trap\"' '\"step\"' \
    >"$build/club_request.dict"

for target in content_fuzz scenario_fuzz net_message_fuzz settings_fuzz pass_fuzz \
    club_request_fuzz; do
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
