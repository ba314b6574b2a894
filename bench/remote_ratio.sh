#!/usr/bin/env bash
# Remote generation against local generation of the same rows, side by side in one run.
#
#   bench/remote_ratio.sh DB TABLE KEY [DIALECT]
#
# DB is a SQLite file, TABLE a table of it and KEY the field it is ordered by (its primary key);
# DIALECT is sqlite (the default), classic, postgres or mysql. The script starts its own
# kestrow-appserver with one table provider on TABLE, listening on a free loopback port, and
# alternates, ROUNDS times:
#   local            kestrow-cli generate --table TABLE --order KEY
#   remote-order     kestrow-cli remote --type sockets ... generate --provider T --order KEY
#   remote           the same without --order (the provider's own order)
# Every output must be byte for byte the local one. Printed for each run: its wall time, user and
# system processor time of the client, max RSS of the client, the server's processor time during
# the run and the machine's load average; at the end the best wall time of each kind and its
# ratio to local's.
#
# The client and the server run side by side: on two free cores a remote run takes about the
# longer of the two processor times, when they pipeline. On a shared machine the wall times say
# little; compare the processor times then.
#
# Environment: CLI and APPSERVER (default build/cli/kestrow-cli and
# build/appserver/kestrow-appserver beside this folder), ROUNDS (default 3), OUT (the folder for
# the outputs and the server's files, default a fresh one under $TMPDIR or /tmp, removed at the
# end).
#
# Example, on the bench-data table:
#   python3 ../shared/bench-data/make_data.py 1000000 t.copy t.db
#   bench/remote_ratio.sh t.db t id
set -euo pipefail

if [[ $# -lt 3 ]]; then
    sed -n '2,/^set /p' "$0" | sed '$d' | sed 's/^# \{0,1\}//' >&2
    exit 2
fi
db=$(realpath "$1") table=$2 key=$3 dialect=${4:-sqlite}
here=$(cd "$(dirname "$0")/.." && pwd)
cli=${CLI:-$here/build/cli/kestrow-cli}
appserver=${APPSERVER:-$here/build/appserver/kestrow-appserver}
rounds=${ROUNDS:-3}
if [[ -n ${OUT:-} ]]; then
    out=$OUT
    mkdir -p "$out"
else
    out=$(mktemp -d "${TMPDIR:-/tmp}/remote-ratio.XXXXXX")
    trap 'rm -rf "$out"' EXIT
fi

# The server's aliases, class and registration live in the output folder.
export XDG_DATA_HOME=$out/data XDG_RUNTIME_DIR=$out/run
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
printf '[BENCH]\nDRIVER=SQLITE\nPATH=%s\n' "$db" > "$out/aliases.conf"
cat > "$out/server.conf" <<EOF
[server]
ALIASES=$out/aliases.conf

[class Kestrow.RemoteRatio]
CLSID=5b1e2c3d-2222-4a2b-9c3d-0e1f2a3b4c5d
KIND=appserver
LOGIN=none

[provider Kestrow.RemoteRatio/T]
ALIAS=BENCH
TABLE=$table
KEY=$key
EOF
"$appserver" --config "$out/server.conf" register > /dev/null
"$appserver" --config "$out/server.conf" --listen 127.0.0.1:0 > "$out/server.log" 2>&1 &
server=$!
stop_server() { kill "$server" 2> /dev/null || true; wait "$server" 2> /dev/null || true; }
trap 'stop_server; [[ -n ${OUT:-} ]] || rm -rf "$out"' EXIT
port=
for _ in $(seq 100); do
    port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$out/server.log")
    [[ -n $port ]] && break
    sleep 0.1
done
[[ -n $port ]] || { cat "$out/server.log" >&2; exit 1; }

server_cpu() { awk '{print $14 + $15}' "/proc/$server/stat"; }  # clock ticks
ticks=$(getconf CLK_TCK)
declare -A best
run() {  # NAME OUTPUT COMMAND...
    local name=$1 output=$2
    shift 2
    local before after
    before=$(server_cpu)
    /usr/bin/time -o "$out/time" -f "%e %U %S %M" "$@" --output "$output" > /dev/null 2>&1
    after=$(server_cpu)
    read -r wall user sys rss < "$out/time"
    printf '%-13s wall %5.2f s  client %5.2f+%4.2f s  rss %6d KB  server %5.2f s  load %s\n' \
        "$name" "$wall" "$user" "$sys" "$rss" "$(echo "($after - $before) / $ticks" | bc -l)" \
        "$(cut -d' ' -f1 /proc/loadavg)"
    if [[ -z ${best[$name]:-} ]] || (($(echo "$wall < ${best[$name]}" | bc))); then
        best[$name]=$wall
    fi
}
remote=("$cli" remote --type sockets --computer 127.0.0.1 --port "$port"
        --server Kestrow.RemoteRatio generate --provider T --as "$table" --dialect "$dialect")
for round in $(seq "$rounds"); do
    run local "$out/local.sql" "$cli" --aliases "$out/aliases.conf" generate --alias BENCH \
        --table "$table" --order "$key" --as "$table" --dialect "$dialect"
    run remote-order "$out/remote-order.sql" "${remote[@]}" --order "$key"
    run remote "$out/remote.sql" "${remote[@]}"
    for kind in remote-order remote; do
        cmp -s "$out/local.sql" "$out/$kind.sql" || { echo "$kind: output differs" >&2; exit 1; }
    done
done
for kind in local remote-order remote; do
    printf 'best %-13s %5.2f s  ratio %.2f\n' "$kind" "${best[$kind]}" \
        "$(echo "${best[$kind]} / ${best[local]}" | bc -l)"
done
