#!/bin/bash
# Starts the program from a build folder. Until the window exists, this runs the generator on the
# built-in demo records and writes the script to standard output.
set -euo pipefail
build=${1:-build}
exec "$build/cli/kestrow-cli" demo
