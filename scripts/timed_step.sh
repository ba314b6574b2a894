#!/bin/bash
# Runs one build step (a compiler or linker command) and appends the processor time it took
# (user + system, of the step and everything it started) and its output file to the file named by
# KESTROW_STEP_TIMES. On a machine shared with other work this is a steadier measure than the
# wall-clock times in .ninja_log. Used as compiler and linker launcher:
#
#   KESTROW_STEP_TIMES=$PWD/steps.tsv cmake -S . -B B -G Ninja \
#     -DCMAKE_CXX_COMPILER_LAUNCHER=$PWD/scripts/timed_step.sh \
#     -DCMAKE_CXX_LINKER_LAUNCHER=$PWD/scripts/timed_step.sh
#   KESTROW_STEP_TIMES=$PWD/steps.tsv cmake --build B
#   python3 scripts/build_times.py --cpu steps.tsv
set -u
output=
previous=
for argument in "$@"; do
    [ "$previous" = "-o" ] && output=$argument
    previous=$argument
done
if [ -z "${KESTROW_STEP_TIMES:-}" ]; then
    exec "$@"
fi
times=$(mktemp)
/usr/bin/time -q -f '%U %S' -o "$times" "$@"
status=$?
read -r user system <"$times"
rm -f "$times"
printf '%s\t%s\n' "$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')" "$output" >>"$KESTROW_STEP_TIMES"
exit $status
