#!/bin/bash
# Starts the program from a build folder. Until the window exists, this lists the tables of the
# embedded demo database (made on first start) and writes the INSERT script of one of them to
# standard output.
set -euo pipefail
build=${1:-build}
cli="$build/cli/kestrow-cli"
echo "Tables of the demo database:" >&2
"$cli" tables DEMO >&2
exec "$cli" generate --alias DEMO --table CUSTOMERS --as CUSTOMERS \
    --fields id,name,city,balance,credit_limit,vip,born,rating,visits,last_seen,remarks
