#!/usr/bin/env bash
# A throw-away PostgreSQL server for tests and benchmarks, in a folder of its own.
#
#   tools/pg.sh start DIR   creates a cluster in DIR (a new or empty folder whose parents the
#                           server's user can enter, e.g. one made by mktemp -d in /tmp),
#                           starts it listening on a unix socket in DIR only, creates the
#                           database "steward" and prints its libpq connection string
#   tools/pg.sh stop DIR    stops that server and removes DIR
#
# PostgreSQL refuses to run as root: under root the server runs as the user
# $STEWARD_PG_USER (default "postgres", created by the postgresql package; a system user
# "steward-pg" is made when neither exists). Local connections are trusted: the socket sits
# in DIR, which only that user and root can enter. $STEWARD_PG_SETTINGS adds server settings
# ("-c synchronous_commit=off").
set -euo pipefail

usage() {
    echo "usage: $0 start|stop DIR" >&2
    exit 2
}

[ $# -eq 2 ] || usage
action=$1
dir=$2
db_user=steward
db_name=steward

bin_dir() {
    local found
    found=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
    if [ -z "$found" ] || [ ! -x "$found/initdb" ]; then
        echo "$0: no PostgreSQL server binaries under /usr/lib/postgresql/*/bin" \
            "(tools/deps.sh installs them)" >&2
        exit 3
    fi
    echo "$found"
}

# Runs a command as the server's user (itself when not root).
as_server_user() {
    if [ "$(id -u)" -ne 0 ]; then
        "$@"
    else
        runuser -u "$run_user" -- "$@"
    fi
}

pick_user() {
    run_user=$(id -un)
    if [ "$(id -u)" -ne 0 ]; then
        return
    fi
    run_user=${STEWARD_PG_USER:-postgres}
    if ! id -u "$run_user" >/dev/null 2>&1; then
        run_user=steward-pg
        id -u "$run_user" >/dev/null 2>&1 ||
            useradd --system --no-create-home --shell /usr/sbin/nologin "$run_user"
    fi
}

start() {
    local bin
    bin=$(bin_dir)
    pick_user
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    if [ -n "$(ls -A "$dir")" ]; then
        echo "$0: $dir is not empty" >&2
        exit 1
    fi
    # The socket path is limited to 107 bytes.
    if [ ${#dir} -gt 80 ]; then
        echo "$0: $dir is too long a path for the server's socket" >&2
        exit 1
    fi
    if [ "$(id -u)" -eq 0 ]; then
        chown "$run_user" "$dir"
    fi
    chmod 700 "$dir"
    if ! as_server_user test -w "$dir"; then
        echo "$0: user $run_user cannot reach $dir (a parent folder is closed to it)" >&2
        exit 1
    fi
    as_server_user "$bin/initdb" -D "$dir/data" -U "$db_user" --auth=trust -E UTF8 \
        --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 ||
        { cat "$dir/initdb.log" >&2; exit 1; }
    # A unix socket in DIR and no TCP port, so several servers never compete for a port.
    as_server_user "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-c listen_addresses='' -c unix_socket_directories='$dir' -c max_connections=200 ${STEWARD_PG_SETTINGS:-}" \
        start >/dev/null ||
        { cat "$dir/server.log" >&2; exit 1; }
    "$bin/createdb" -h "$dir" -U "$db_user" "$db_name"
    echo "host=$dir user=$db_user dbname=$db_name"
}

stop() {
    local bin
    bin=$(bin_dir)
    if [ -d "$dir/data" ]; then
        run_user=$(stat -c %U "$dir/data")
        as_server_user "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
}

case $action in
start) start ;;
stop) stop ;;
*) usage ;;
esac
