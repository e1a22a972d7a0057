#!/usr/bin/env bash
# A PostgreSQL cluster of the club's own in a folder: made with initdb on its first start, served
# on 127.0.0.1 with a password of its own (scram-sha-256), started and stopped by pg_ctl.
# PostgreSQL will not run as root: run as root, the cluster runs as the user `postgres` that
# Debian's package makes (or, where there is none, a system user `dragrace-pg` made here).
#
# Usage: tools/club/pg_cluster.sh start FOLDER [PORT]   starts it (PORT: a free one when left
#                                                        out) and prints its connection URL
#        tools/club/pg_cluster.sh stop FOLDER           stops it
#        tools/club/pg_cluster.sh start-temp STATE      a throwaway cluster in a new temporary
#                                                        folder; STATE gets its URL and folder
#        tools/club/pg_cluster.sh stop-temp STATE       stops it and removes its folder
set -euo pipefail

die() {
    echo "pg_cluster: $*" >&2
    exit 1
}

bin=""
for candidate in /usr/lib/postgresql/15/bin /usr/lib/postgresql/*/bin; do
    if [[ -x "$candidate/initdb" && -x "$candidate/pg_ctl" ]]; then
        bin=$candidate
        break
    fi
done
[[ -n "$bin" ]] || die "PostgreSQL's server is missing: run tools/setup.sh (postgresql-15)"

run_as=()
owner=$(id -un)
if [[ $(id -u) -eq 0 ]]; then
    owner=postgres
    if ! id "$owner" >/dev/null 2>&1; then
        owner=dragrace-pg
        id "$owner" >/dev/null 2>&1 ||
            useradd --system --no-create-home --shell /usr/sbin/nologin "$owner"
    fi
    run_as=(runuser -u "$owner" --)
fi

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

url_of() {
    local folder=$1
    printf 'postgresql://club:%s@127.0.0.1:%s/postgres\n' "$(cat "$folder/password")" \
        "$(cat "$folder/port")"
}

start() {
    local folder=$1 port=${2:-}
    mkdir -p "$folder"
    folder=$(cd "$folder" && pwd)
    chmod 755 "$folder"
    local data="$folder/pg" socket="$folder/socket"
    if [[ ! -f "$data/PG_VERSION" ]]; then
        rm -rf "$data"
        mkdir -p "$data" "$socket"
        (umask 077 && python3 -c 'import secrets; print(secrets.token_hex(16))' >"$folder/password")
        local pwfile="$socket/initdb-password"
        cp "$folder/password" "$pwfile"
        if [[ ${#run_as[@]} -gt 0 ]]; then
            chown "$owner" "$data" "$socket" "$pwfile"
        fi
        chmod 700 "$data"
        "${run_as[@]}" "$bin/initdb" -D "$data" -U club --pwfile="$pwfile" \
            --auth=scram-sha-256 -E UTF8 --no-locale >"$folder/initdb.log" 2>&1 ||
            { rm -f "$pwfile"; die "initdb failed (see $folder/initdb.log)"; }
        rm -f "$pwfile"
    fi
    if "${run_as[@]}" "$bin/pg_ctl" -D "$data" status >/dev/null 2>&1; then
        url_of "$folder"
        return
    fi
    local tries=0
    while :; do
        local chosen=${port:-$(free_port)}
        echo "$chosen" >"$folder/port"
        touch "$folder/server.log"
        [[ ${#run_as[@]} -eq 0 ]] || chown "$owner" "$folder/server.log"
        if "${run_as[@]}" "$bin/pg_ctl" -D "$data" -l "$folder/server.log" -w -t 60 \
            -o "-c listen_addresses=127.0.0.1 -p $chosen -c unix_socket_directories=$socket -c max_connections=400" \
            start >/dev/null; then
            break
        fi
        tries=$((tries + 1))
        if [[ -n "$port" || $tries -ge 3 ]]; then
            tail -5 "$folder/server.log" >&2 || true
            die "PostgreSQL did not start (see $folder/server.log)"
        fi
    done
    url_of "$folder"
}

stop() {
    local folder=$1
    [[ -f "$folder/pg/PG_VERSION" ]] || return 0
    if "${run_as[@]}" "$bin/pg_ctl" -D "$folder/pg" status >/dev/null 2>&1; then
        "${run_as[@]}" "$bin/pg_ctl" -D "$folder/pg" -m fast -w -t 60 stop >/dev/null
    fi
}

case "${1:-}" in
start)
    [[ $# -ge 2 ]] || die "start needs a folder"
    start "$2" "${3:-}"
    ;;
stop)
    [[ $# -ge 2 ]] || die "stop needs a folder"
    stop "$2"
    ;;
start-temp)
    [[ $# -ge 2 ]] || die "start-temp needs a state file"
    if [[ -f "$2" ]]; then
        # A throwaway cluster of an earlier run that was never stopped.
        old=$(sed -n 2p "$2")
        [[ -z "$old" ]] || { stop "$old" || true; rm -rf "$old"; }
    fi
    folder=$(mktemp -d "${TMPDIR:-/tmp}/dragrace-club-db.XXXXXX")
    url=$(start "$folder")
    mkdir -p "$(dirname "$2")"
    printf '%s\n%s\n' "$url" "$folder" >"$2"
    echo "pg_cluster: a throwaway PostgreSQL on 127.0.0.1:$(cat "$folder/port") in $folder"
    ;;
stop-temp)
    [[ $# -ge 2 ]] || die "stop-temp needs a state file"
    [[ -f "$2" ]] || exit 0
    folder=$(sed -n 2p "$2")
    if [[ -n "$folder" ]]; then
        stop "$folder"
        rm -rf "$folder"
    fi
    rm -f "$2"
    ;;
*)
    die "usage: pg_cluster.sh start FOLDER [PORT] | stop FOLDER | start-temp STATE | stop-temp STATE"
    ;;
esac
