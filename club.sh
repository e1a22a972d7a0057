#!/usr/bin/env bash
# Installs what is missing, builds the drag club's server and starts it on 127.0.0.1:8787 with a
# PostgreSQL of its own in the folder club-data/ (made with initdb on the first run, started with
# the server and stopped when it stops: Ctrl-C or SIGTERM). --data DIR keeps it elsewhere; other
# arguments go to dragrace-club (--listen ADDRESS:PORT, --verifiers N, ...), and with --db URL
# the server uses that database and no cluster is started. docs/club.md tells the rest.
set -euo pipefail
cd "$(dirname "$0")"
data=club-data
args=()
own_db=1
while [[ $# -gt 0 ]]; do
    case "$1" in
    --data)
        [[ $# -ge 2 ]] || { echo "club: --data needs a folder" >&2; exit 2; }
        data=$2
        shift 2
        ;;
    --db)
        own_db=0
        args+=("$1")
        shift
        ;;
    *)
        args+=("$1")
        shift
        ;;
    esac
done
tools/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release --target dragrace-club
server=build/release/src/club/dragrace-club
if ((own_db == 0)); then
    exec "$server" --listen 127.0.0.1:8787 "${args[@]}"
fi
url=$(tools/club/pg_cluster.sh start "$data")
pid=""
finish() {
    if [[ -n "$pid" ]]; then
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    tools/club/pg_cluster.sh stop "$data"
}
trap finish EXIT
trap 'exit 0' INT TERM
# The URL holds the cluster's password: it goes in the environment, not on the process list.
DRAGRACE_CLUB_DB=$url "$server" --listen 127.0.0.1:8787 "${args[@]}" &
pid=$!
wait "$pid" || true
pid=""
