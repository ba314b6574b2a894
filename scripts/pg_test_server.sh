#!/bin/bash
# A throwaway PostgreSQL server for the tests.
#
#   pg_test_server.sh start DIR [DATABASE ...]   initialises and starts a server kept entirely in
#                                                DIR, with the further databases named
#   pg_test_server.sh stop DIR                   stops it and removes DIR
#
# The server listens on 127.0.0.1 (a free port from 55432 upward) and on a socket in DIR/sock.
# The superuser `postgres` gets in without a password over the socket only (a folder of mode
# 0700); every other role
# needs its password (scram-sha-256). The role `kestrow` owns the database `kestrow_test`; its
# password comes from KESTROW_TEST_PG_PASSWORD or is made up at random. The tests find all of it
# in DIR/env (mode 0600). Each further DATABASE (a name of lower-case letters, digits and `_`
# beginning with `kestrow_`) is owned by `kestrow` too; it lets one test program work beside the
# others with table names of its own choosing.
#
#
#   PGHOST=DIR/sock
#   PGPORT=55432
#   KESTROW_TEST_PG_USER=kestrow
#   KESTROW_TEST_PG_PASSWORD=...
#   KESTROW_TEST_PG_DATABASE=kestrow_test
#
# PostgreSQL does not run as root: as root the server runs as the `postgres` user, otherwise as
# the current user. Durability is switched off for speed; the data is lost when the server stops.
# `start` does nothing when the server in DIR already runs; `stop` is harmless when none does.
# KESTROW_TEST_PG_OPTIONS adds options to the server's command line (`-c name=value ...`), after
# the ones above, e.g. more shared buffers for a benchmark.
set -euo pipefail

FIRST_PORT=55432
LAST_PORT=55531
MARKER=.kestrow-pg-test-server

die() {
    echo "pg_test_server: $*" >&2
    exit 1
}

usage() {
    echo "usage: $0 start DIR [DATABASE ...] | stop DIR" >&2
    exit 2
}

[ $# -ge 2 ] || usage
ACTION=$1
[ -n "$2" ] || usage
DATABASES=("${@:3}")
[ "$ACTION" = start ] || [ ${#DATABASES[@]} -eq 0 ] || usage
for name in "${DATABASES[@]}"; do
    [[ "$name" =~ ^kestrow_[a-z0-9_]+$ ]] && [ ${#name} -le 63 ] ||
        die "'$name' is not a database name of the form kestrow_[a-z0-9_]+"
done
DIR=$(realpath -m -- "$2")
[ "$DIR" != / ] || die "refusing to use / as the server folder"
DATA=$DIR/data
SOCK=$DIR/sock
LOG=$DIR/server.log
ENV_FILE=$DIR/env

# Settings of the caller's own PostgreSQL environment must not steer these connections.
unset PGSERVICE PGSERVICEFILE PGOPTIONS PGSSLMODE PGREQUIRESSL PGTARGETSESSIONATTRS

if [ "$(id -u)" -eq 0 ]; then
    SERVER_USER=postgres
    id -u "$SERVER_USER" >/dev/null 2>&1 ||
        die "running as root, but there is no '$SERVER_USER' user to run the server (install the postgresql package)"
    as_server() { runuser -u "$SERVER_USER" -- "$@"; }
else
    SERVER_USER=$(id -un)
    as_server() { "$@"; }
fi

find_bindir() {
    if [ -n "${PG_BINDIR:-}" ]; then
        [ -x "$PG_BINDIR/initdb" ] || die "PG_BINDIR=$PG_BINDIR holds no initdb"
        echo "$PG_BINDIR"
        return
    fi
    # Debian keeps the server programs out of PATH, one folder per major version; take the newest.
    local dir
    dir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -t/ -k4,4n | tail -n 1 || true)
    if [ -n "$dir" ] && [ -x "$dir/initdb" ]; then
        echo "$dir"
        return
    fi
    local initdb
    initdb=$(command -v initdb || true)
    [ -n "$initdb" ] || die "PostgreSQL server programs not found (install the postgresql package, or set PG_BINDIR)"
    dirname "$(realpath "$initdb")"
}

log_tail() {
    if [ -f "$LOG" ]; then
        echo "---- last lines of $LOG ----" >&2
        tail -n 30 "$LOG" >&2
        echo "----" >&2
    fi
}

# True when the server of DIR runs and answers on the socket named in DIR/env.
is_running() {
    [ -f "$DATA/PG_VERSION" ] && [ -f "$ENV_FILE" ] || return 1
    (cd / && as_server "$BINDIR/pg_ctl" status -D "$DATA") >/dev/null 2>&1 || return 1
    local port
    port=$(sed -n 's/^PGPORT=//p' "$ENV_FILE")
    [ -n "$port" ] && "$BINDIR/pg_isready" -q -h "$SOCK" -p "$port" -U postgres -d postgres -t 5
}

port_in_use() {
    local port=$1
    if command -v ss >/dev/null 2>&1; then
        [ -n "$(ss -Hltn "sport = :$port" 2>/dev/null)" ]
    else
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null
    fi
}

# Stops the server in DIR, if one runs, and forgets DIR.
shut_down_and_remove() {
    if [ -f "$DATA/postmaster.pid" ]; then
        local pid
        pid=$(head -n 1 "$DATA/postmaster.pid" 2>/dev/null || true)
        if [ -n "$BINDIR" ]; then
            (cd / && as_server "$BINDIR/pg_ctl" stop -D "$DATA" -m immediate -w -t 20) >/dev/null 2>&1 || true
        fi
        # pg_ctl gives up on a damaged data folder; the postmaster of this folder still has to go.
        if [[ "$pid" =~ ^[0-9]+$ ]] && kill -0 "$pid" 2>/dev/null &&
            tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -F -- "$DATA" >/dev/null; then
            kill -QUIT "$pid" 2>/dev/null || true
            for _ in $(seq 50); do
                kill -0 "$pid" 2>/dev/null || break
                sleep 0.1
            done
            kill -KILL "$pid" 2>/dev/null || true
        fi
    fi
    rm -rf -- "$DIR"
}

# DIR is either ours (it holds the marker), empty, or missing; anything else is left alone.
check_dir_is_ours() {
    [ -e "$DIR" ] || return 0
    [ -d "$DIR" ] || die "$DIR exists and is not a folder"
    [ -e "$DIR/$MARKER" ] && return 0
    [ -z "$(ls -A "$DIR")" ] || die "$DIR is not empty and was not made by this script; left alone"
}

sql_literal() {
    printf "'%s'" "${1//\'/\'\'}"
}

conf_value() {
    sql_literal "$1"
}

# Creates those of DATABASES that the running server does not have yet, owned by kestrow.
create_databases() {
    [ ${#DATABASES[@]} -gt 0 ] || return 0
    local port names
    port=$(sed -n 's/^PGPORT=//p' "$ENV_FILE")
    names=$(printf "'%s'," "${DATABASES[@]}")
    "$BINDIR/psql" -X -q -v ON_ERROR_STOP=1 -h "$SOCK" -p "$port" -U postgres -d postgres >>"$LOG" 2>&1 <<EOF ||
SELECT format('CREATE DATABASE %I OWNER kestrow', name)
  FROM unnest(ARRAY[${names%,}]) AS name
 WHERE name NOT IN (SELECT datname FROM pg_database)
\\gexec
EOF
        die "could not create the databases ${DATABASES[*]}"
}

start() {
    check_dir_is_ours
    if is_running; then
        create_databases
        echo "pg_test_server: already running in $DIR"
        return 0
    fi
    # Left over from an earlier run that did not stop cleanly: start afresh.
    if [ -e "$DIR/$MARKER" ]; then
        shut_down_and_remove
    fi

    local password=${KESTROW_TEST_PG_PASSWORD:-}
    if [ -z "$password" ]; then
        password=$(od -An -N24 -tx1 /dev/urandom | tr -d ' \n')
        [ ${#password} -eq 48 ] || die "could not read random bytes for the password"
    fi
    case "$password" in
        *$'\n'* | *$'\r'*) die "KESTROW_TEST_PG_PASSWORD must be a single line" ;;
    esac

    # Socket paths are limited to 107 bytes; the name is ".s.PGSQL.<port>".
    local socket_path="$SOCK/.s.PGSQL.$LAST_PORT"
    [ ${#socket_path} -le 107 ] ||
        die "the socket path $socket_path is too long for a Unix socket; use a shorter folder"

    mkdir -p -- "$DIR"
    # From here on a failure takes down what was started, shows the server log and removes DIR.
    trap 'if [ $? -ne 0 ]; then log_tail; shut_down_and_remove; fi' EXIT
    # mktemp -d makes 0700 folders; the server user has to reach into DIR.
    chmod 0755 -- "$DIR"
    touch -- "$DIR/$MARKER"
    if [ "$(id -u)" -eq 0 ]; then
        local parent=$DIR
        while [ "$parent" != / ]; do
            as_server test -x "$parent" ||
                die "the server user '$SERVER_USER' cannot enter $parent; choose a folder it can reach"
            parent=$(dirname "$parent")
        done
    fi

    mkdir -m 0700 -- "$DATA" "$SOCK"
    # The log may show the password in a failed statement.
    (umask 077 && touch -- "$LOG")
    if [ "$(id -u)" -eq 0 ]; then
        chown -- "$SERVER_USER" "$DATA" "$SOCK" "$LOG"
    fi

    local locale=C
    if locale -a 2>/dev/null | grep -iE '^c\.utf-?8$' >/dev/null; then
        locale=C.UTF-8
    fi
    (cd / && as_server "$BINDIR/initdb" -D "$DATA" -U postgres -A trust -E UTF8 --locale="$locale" \
        --no-sync --no-instructions) >>"$LOG" 2>&1 ||
        die "initdb failed"

    cat >>"$DATA/postgresql.conf" <<EOF

# Throwaway test server: local only, no durability.
listen_addresses = '127.0.0.1'
unix_socket_directories = $(conf_value "$SOCK")
unix_socket_permissions = 0700
password_encryption = scram-sha-256
fsync = off
full_page_writes = off
synchronous_commit = off
max_connections = 100
EOF
    cat >"$DATA/pg_hba.conf" <<'EOF'
# TYPE  DATABASE  USER      ADDRESS        METHOD
local   all       postgres                 trust
local   all       all                      scram-sha-256
host    all       all       127.0.0.1/32   scram-sha-256
EOF

    # Another program may take the port between the check and the start: then try the next one.
    local port=$FIRST_PORT started=0
    while [ $port -le $LAST_PORT ]; do
        if port_in_use "$port"; then
            port=$((port + 1))
            continue
        fi
        local before
        before=$(wc -l <"$LOG")
        if (cd / && as_server "$BINDIR/pg_ctl" start -D "$DATA" -l "$LOG" -o "-p $port ${KESTROW_TEST_PG_OPTIONS:-}" -w -t 60) >/dev/null 2>&1; then
            started=1
            break
        fi
        if tail -n +"$((before + 1))" "$LOG" | grep -iE 'could not bind|address already in use' >/dev/null; then
            port=$((port + 1))
            continue
        fi
        die "the server did not start"
    done
    [ $started -eq 1 ] || die "no free port between $FIRST_PORT and $LAST_PORT"

    "$BINDIR/psql" -X -q -v ON_ERROR_STOP=1 -h "$SOCK" -p "$port" -U postgres -d postgres >>"$LOG" 2>&1 <<EOF ||
CREATE ROLE kestrow LOGIN PASSWORD $(sql_literal "$password");
CREATE DATABASE kestrow_test OWNER kestrow;
EOF
        die "could not create the role kestrow and the database kestrow_test"

    (
        umask 077
        cat >"$ENV_FILE.tmp" <<EOF
PGHOST=$SOCK
PGPORT=$port
KESTROW_TEST_PG_USER=kestrow
KESTROW_TEST_PG_PASSWORD=$password
KESTROW_TEST_PG_DATABASE=kestrow_test
EOF
    )
    chmod 0600 -- "$ENV_FILE.tmp"
    mv -- "$ENV_FILE.tmp" "$ENV_FILE"
    create_databases

    trap - EXIT
    echo "pg_test_server: PostgreSQL running in $DIR on 127.0.0.1:$port and $SOCK"
}

stop() {
    [ -e "$DIR" ] || return 0
    if [ ! -e "$DIR/$MARKER" ]; then
        if [ -d "$DIR" ] && [ -z "$(ls -A "$DIR")" ]; then
            rmdir -- "$DIR"
            return 0
        fi
        die "$DIR was not made by this script; left alone"
    fi
    shut_down_and_remove
    echo "pg_test_server: stopped and removed $DIR"
}

case "$ACTION" in
    start)
        BINDIR=$(find_bindir) || exit 1
        start
        ;;
    stop)
        # Without the server programs nothing can run; DIR is still removed.
        BINDIR=$(find_bindir 2>/dev/null) || BINDIR=
        stop
        ;;
    *) usage ;;
esac
