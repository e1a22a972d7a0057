#!/usr/bin/env bash
# An installed game finds its content under the prefix it was installed to, and still does once
# that prefix has moved; a game beside a folder "content" reads that one. Each check then breaks
# the copy the game should be reading, so that a game reading any other folder would pass it.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/dragrace_install.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
# The games keep their record of the checked content here, not in the user's cache.
export XDG_CACHE_HOME="$work/cache"

cmake --install "$build" --prefix "$work/prefix" >/dev/null

# Runs the game $1 headless for two frames with a profile of its own; prints what it said and
# how it ended.
run() {
    "$1" --headless --frames 2 --profile "$work/profile.db" 2>&1 && echo "exit 0" || echo "exit $?"
}

# Checks that the game $2 starts, then that it stops on the broken scene list of the content
# folder $3: it reads that folder and no other.
reads() {
    local what=$1 game=$2 content=$3 out
    out=$(run "$game")
    [[ "$out" == "exit 0" ]] || { echo "$what: did not start: $out" >&2; exit 1; }
    echo '{"scenes": ' >"$content/scenes/scenes.json"
    out=$(run "$game")
    [[ "$out" == "dragrace: error: content/scenes/scenes.json: parse error"*"exit 1" ]] ||
        { echo "$what: did not read $content: $out" >&2; exit 1; }
}

test -f "$work/prefix/share/dragrace/generated/sounds/engine_v8.wav" ||
    { echo "the install lacks the sounds made at build time" >&2; exit 1; }
mkdir "$work/portable"
cp "$work/prefix/bin/dragrace" "$work/portable/"
cp -r "$work/prefix/share/dragrace/content" "$work/prefix/share/dragrace/generated" \
    "$work/portable/"
mv "$work/prefix" "$work/moved"
reads "the installed game, its prefix moved" "$work/moved/bin/dragrace" \
    "$work/moved/share/dragrace/content"
reads "the game beside its content" "$work/portable/dragrace" "$work/portable/content"
echo "install: the game finds its content installed, moved, and beside it"
