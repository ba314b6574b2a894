#!/bin/bash
# A throwaway MariaDB server for the tests.
#
#   mariadb_test_server.sh start DIR [DATABASE ...]   initialises and starts a server kept
#                                                     entirely in DIR, with the further
#                                                     databases named
#   mariadb_test_server.sh stop DIR                   stops it and removes DIR
#
# The server listens on 127.0.0.1 (a free port from 53306 upward) and on the socket
# DIR/sock/mysqld.sock (in a folder of mode 0700). `root` gets in without a password over the
# socket only; the user `kestrow` (from the socket and from 127.0.0.1) owns the database
# `kestrow_test` and every database whose name begins with `kestrow_`; its password comes from
# KESTROW_TEST_MARIADB_PASSWORD or is made up at random. The tests find all of it in DIR/env
# (mode 0600). Each further DATABASE (a name of lower-case letters, digits and `_` beginning with
# `kestrow_`) lets one test program work beside the others with table names of its own choosing.
#
#   MARIADB_SOCKET=DIR/sock/mysqld.sock
#   MARIADB_PORT=53306
#   KESTROW_TEST_MARIADB_USER=kestrow
#   KESTROW_TEST_MARIADB_PASSWORD=...
#   KESTROW_TEST_MARIADB_DATABASE=kestrow_test
#
# As root the server runs as root (--user=root), otherwise as the current user. Durability is
# switched off for speed; the data is lost when the server stops. `start` does nothing when the
# server in DIR already runs; `stop` is harmless when none does. KESTROW_TEST_MARIADB_OPTIONS adds
# options to the server's command line after the ones below (a later option wins), e.g. a larger
# buffer pool for a benchmark.
set -euo pipefail

FIRST_PORT=53306
LAST_PORT=53405
MARKER=.kestrow-mariadb-test-server

die() {
    echo "mariadb_test_server: $*" >&2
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
    [[ "$name" =~ ^kestrow_[a-z0-9_]+$ ]] && [ ${#name} -le 64 ] ||
        die "'$name' is not a database name of the form kestrow_[a-z0-9_]+"
done
DIR=$(realpath -m -- "$2")
[ "$DIR" != / ] || die "refusing to use / as the server folder"
DATA=$DIR/data
SOCKDIR=$DIR/sock
SOCK=$SOCKDIR/mysqld.sock
PIDFILE=$SOCKDIR/mysqld.pid
LOG=$DIR/server.log
ENV_FILE=$DIR/env

# The caller's own client settings must not steer these connections.
unset MYSQL_HOST MYSQL_TCP_PORT MYSQL_UNIX_PORT MYSQL_PWD

for program in mariadb-install-db mariadbd mariadb-admin mariadb; do
    command -v "$program" >/dev/null 2>&1 || [ -x "/usr/sbin/$program" ] ||
        die "$program not found (install the mariadb-server and mariadb-client packages)"
done
MARIADBD=$(command -v mariadbd || echo /usr/sbin/mariadbd)

log_tail() {
    if [ -f "$LOG" ]; then
        echo "---- last lines of $LOG ----" >&2
        tail -n 30 "$LOG" >&2
        echo "----" >&2
    fi
}

admin() {
    mariadb-admin --no-defaults --socket="$SOCK" -uroot "$@"
}

is_running() {
    [ -f "$ENV_FILE" ] && [ -S "$SOCK" ] && admin --connect-timeout=5 ping >/dev/null 2>&1
}

port_in_use() {
    local port=$1
    if command -v ss >/dev/null 2>&1; then
        [ -n "$(ss -Hltn "sport = :$port" 2>/dev/null)" ]
    else
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null
    fi
}

# The server of this folder, if its pid file names one that still runs on DATA.
server_pid() {
    local pid
    pid=$(head -n 1 "$PIDFILE" 2>/dev/null || true)
    if [[ "$pid" =~ ^[0-9]+$ ]] && kill -0 "$pid" 2>/dev/null &&
        tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -F -- "$DATA" >/dev/null; then
        echo "$pid"
    fi
}

# Stops the server in DIR, if one runs, and forgets DIR.
shut_down_and_remove() {
    local pid
    pid=$(server_pid)
    if [ -n "$pid" ]; then
        admin --connect-timeout=5 shutdown >/dev/null 2>&1 || kill -TERM "$pid" 2>/dev/null || true
        for _ in $(seq 100); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.2
        done
        kill -KILL "$pid" 2>/dev/null || true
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
    local text=${1//\\/\\\\}
    printf "'%s'" "${text//\'/\'\'}"
}

# Creates those of DATABASES that the running server does not have yet.
create_databases() {
    local name
    for name in "${DATABASES[@]}"; do
        echo "CREATE DATABASE IF NOT EXISTS $name CHARACTER SET utf8mb4;"
    done | mariadb --no-defaults --socket="$SOCK" -uroot >>"$LOG" 2>&1 ||
        die "could not create the databases ${DATABASES[*]}"
}

start() {
    check_dir_is_ours
    if is_running; then
        create_databases
        echo "mariadb_test_server: already running in $DIR"
        return 0
    fi
    # Left over from an earlier run that did not stop cleanly: start afresh.
    if [ -e "$DIR/$MARKER" ]; then
        shut_down_and_remove
    fi

    local password=${KESTROW_TEST_MARIADB_PASSWORD:-}
    if [ -z "$password" ]; then
        password=$(od -An -N24 -tx1 /dev/urandom | tr -d ' \n')
        [ ${#password} -eq 48 ] || die "could not read random bytes for the password"
    fi
    case "$password" in
        *$'\n'* | *$'\r'*) die "KESTROW_TEST_MARIADB_PASSWORD must be a single line" ;;
    esac
    [ ${#SOCK} -le 107 ] || die "the socket path $SOCK is too long for a Unix socket; use a shorter folder"

    mkdir -p -- "$DIR"
    # From here on a failure takes down what was started, shows the server log and removes DIR.
    trap 'if [ $? -ne 0 ]; then log_tail; shut_down_and_remove; fi' EXIT
    touch -- "$DIR/$MARKER"
    mkdir -m 0700 -- "$DATA" "$SOCKDIR"
    (umask 077 && touch -- "$LOG")

    local as_user=()
    [ "$(id -u)" -ne 0 ] || as_user=(--user=root)
    mariadb-install-db --no-defaults "${as_user[@]}" --datadir="$DATA" \
        --auth-root-authentication-method=normal --skip-test-db >>"$LOG" 2>&1 ||
        die "mariadb-install-db failed"

    # Another program may take the port between the check and the start: then try the next one.
    local port=$FIRST_PORT started=0
    while [ $port -le $LAST_PORT ]; do
        if port_in_use "$port"; then
            port=$((port + 1))
            continue
        fi
        local before
        before=$(wc -l <"$LOG")
        (cd / && exec setsid "$MARIADBD" --no-defaults "${as_user[@]}" --datadir="$DATA" \
            --socket="$SOCK" --pid-file="$PIDFILE" --log-error="$LOG" \
            --bind-address=127.0.0.1 --port="$port" --skip-name-resolve \
            --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
            --innodb-buffer-pool-size=128M --innodb-flush-log-at-trx-commit=0 \
            --innodb-doublewrite=0 --sync-binlog=0 --max-connections=100 \
            --skip-log-bin ${KESTROW_TEST_MARIADB_OPTIONS:-} </dev/null >/dev/null 2>&1 &)
        for _ in $(seq 300); do
            if admin --connect-timeout=2 ping >/dev/null 2>&1; then
                started=1
                break
            fi
            # The server gave up (a taken port): it has gone and said why.
            if tail -n +"$((before + 1))" "$LOG" | grep -E '\[ERROR\] Aborting' >/dev/null; then
                break
            fi
            sleep 0.2
        done
        [ $started -eq 0 ] || break
        if tail -n +"$((before + 1))" "$LOG" | grep -iE 'bind on TCP/IP port|address already in use' >/dev/null; then
            local pid
            pid=$(server_pid)
            [ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null || true
            rm -f -- "$PIDFILE"
            port=$((port + 1))
            continue
        fi
        die "the server did not start"
    done
    [ $started -eq 1 ] || die "no free port between $FIRST_PORT and $LAST_PORT"

    local quoted
    quoted=$(sql_literal "$password")
    mariadb --no-defaults --socket="$SOCK" -uroot >>"$LOG" 2>&1 <<EOF ||
DELETE FROM mysql.global_priv WHERE User = 'root' AND Host <> 'localhost';
FLUSH PRIVILEGES;
CREATE DATABASE kestrow_test CHARACTER SET utf8mb4;
CREATE USER 'kestrow'@'localhost' IDENTIFIED BY $quoted;
CREATE USER 'kestrow'@'127.0.0.1' IDENTIFIED BY $quoted;
GRANT ALL PRIVILEGES ON \`kestrow\\_%\`.* TO 'kestrow'@'localhost';
GRANT ALL PRIVILEGES ON \`kestrow\\_%\`.* TO 'kestrow'@'127.0.0.1';
EOF
        die "could not create the user kestrow and the database kestrow_test"

    (
        umask 077
        cat >"$ENV_FILE.tmp" <<EOF
MARIADB_SOCKET=$SOCK
MARIADB_PORT=$port
KESTROW_TEST_MARIADB_USER=kestrow
KESTROW_TEST_MARIADB_PASSWORD=$password
KESTROW_TEST_MARIADB_DATABASE=kestrow_test
EOF
    )
    chmod 0600 -- "$ENV_FILE.tmp"
    mv -- "$ENV_FILE.tmp" "$ENV_FILE"
    create_databases

    trap - EXIT
    echo "mariadb_test_server: MariaDB running in $DIR on 127.0.0.1:$port and $SOCK"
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
    echo "mariadb_test_server: stopped and removed $DIR"
}

case "$ACTION" in
    start) start ;;
    stop) stop ;;
    *) usage ;;
esac
