#!/usr/bin/env bash
# Side by side in one run: `kestrow-cli generate --jobs 1` against `--jobs N` on one table.
#
#   bench/jobs_ratio.sh ALIASES ALIAS TABLE [DIALECT [OPTION ...]]
#
# ALIASES is an alias file (for example "[SRC]\nDRIVER=SQLITE\nPATH=/tmp/t.db\n"), ALIAS one of
# its aliases, TABLE a keyed table; DIALECT is classic (the default), sqlite, postgres or mysql,
# and the OPTIONs go to every run as they stand (--rows-per-statement 500 --transaction, --user
# NAME, ...). The runs alternate, job count by job count, ROUNDS times; each one's output must
# be byte for byte that of --jobs 1. Printed for each run: its wall time, user and system
# processor time, max RSS and the machine's load average; at the end the best wall time of each
# job count and its ratio to --jobs 1's.
#
# On a shared machine the wall times say little (and with the kernel's autogroups a process gets
# its group's share of the cores, however many threads it runs): THREADS=1 adds, for each job
# count, one run under `perf sched record` and prints each thread's processor time and its time
# waiting for a core, and the wall time two free cores would take at best: the longest thread's
# processor time or half the total, whichever is more.
#
# Environment: CLI (default build/cli/kestrow-cli beside this folder), JOBS (the counts to
# compare, default "1 2"), ROUNDS (default 3), OUT (the folder for the outputs, default a fresh
# one under $TMPDIR or /tmp, removed at the end; an output of a 10,000,000-row table takes about
# 2 GB, twice over).
#
# Example, on the bench-data table:
#   python3 ../shared/bench-data/make_data.py 10000000 t.copy t.db
#   printf '[SRC]\nDRIVER=SQLITE\nPATH=%s/t.db\n' "$PWD" > aliases.conf
#   bench/jobs_ratio.sh aliases.conf SRC t sqlite
set -euo pipefail

if [[ $# -lt 3 ]]; then
    sed -n '2,/^set /p' "$0" | sed '$d' | sed 's/^# \{0,1\}//' >&2
    exit 2
fi
aliases=$1 alias=$2 table=$3
dialect=${4:-classic}
shift $(($# < 4 ? $# : 4))
here=$(cd "$(dirname "$0")/.." && pwd)
cli=${CLI:-$here/build/cli/kestrow-cli}
jobs=(${JOBS:-1 2})
rounds=${ROUNDS:-3}
if [[ -n ${OUT:-} ]]; then
    out=$OUT
    mkdir -p "$out"
else
    out=$(mktemp -d "${TMPDIR:-/tmp}/jobs-ratio.XXXXXX")
    trap 'rm -rf "$out"' EXIT
fi
dialectOptions=()
[[ $dialect != classic ]] && dialectOptions=(--dialect "$dialect")

echo "$(nproc) cores; $cli; table $table of $alias, $dialect $*"
declare -A best
for ((round = 1; round <= rounds; round++)); do
    for n in "${jobs[@]}"; do
        output=$out/jobs$n.sql
        load=$(cut -d' ' -f1-3 /proc/loadavg)
        /usr/bin/time -o "$out/time" -f '%e %U %S %M' "$cli" --aliases "$aliases" generate \
            --alias "$alias" --table "$table" --as "$table" "${dialectOptions[@]}" "$@" \
            --output "$output" --jobs "$n" > /dev/null 2> "$out/run.err" || {
            cat "$out/run.err" >&2
            exit 1
        }
        read -r wall user system rss < <(tail -n 1 "$out/time")
        printf 'round %d  --jobs %-2s wall %6.2f s  user %6.2f s  sys %5.2f s  max RSS %4d MB  load %s\n' \
            "$round" "$n" "$wall" "$user" "$system" $((rss / 1024)) "$load"
        if [[ -z ${best[$n]:-} ]] || (($(echo "$wall < ${best[$n]}" | bc))); then best[$n]=$wall; fi
        if [[ $n != "${jobs[0]}" ]] && ! cmp -s "$out/jobs${jobs[0]}.sql" "$output"; then
            echo "the output of --jobs $n differs from that of --jobs ${jobs[0]}" >&2
            exit 1
        fi
    done
done
if [[ -n ${THREADS:-} ]]; then
    for n in "${jobs[@]}"; do
        perf sched record -q -o "$out/sched.data" -- bash -c 'echo $$ > "$0"; exec "$@"' \
            "$out/pid" "$cli" --aliases "$aliases" generate --alias "$alias" --table "$table" \
            --as "$table" "${dialectOptions[@]}" "$@" --output "$out/jobs$n.sql" --jobs "$n" \
            > /dev/null 2> "$out/run.err"
        pid=$(cat "$out/pid")
        perf sched timehist -i "$out/sched.data" 2> /dev/null |
            awk -v pid="$pid" -v n="$n" '
                $3 ~ "\\[([0-9]+/)?" pid "\\]$" { run[$3] += $6; delay[$3] += $5 }
                END {
                    for (t in run) {
                        printf "--jobs %-2s thread %-28s cpu %7.0f ms  waiting for a core %7.0f ms\n", n, t, run[t], delay[t]
                        total += run[t]; if (run[t] > longest) longest = run[t]
                    }
                    printf "--jobs %-2s total cpu %.0f ms; on two free cores at best %.0f ms\n", n, total, (longest > total / 2 ? longest : total / 2)
                }'
    done
fi
for n in "${jobs[@]}"; do
    printf 'best --jobs %-2s %6.2f s  speed %.2f times that of --jobs %s\n' "$n" "${best[$n]}" \
        "$(echo "${best[${jobs[0]}]} / ${best[$n]}" | bc -l)" "${jobs[0]}"
done
