#!/bin/bash
# Starts the window from a build folder. The alias list offers DEMO, the embedded demo database
# made on first start: double-click DEMO, double-click a table, select fields, press Generate.
set -euo pipefail
build=${1:-build}
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "kestrow: no display (DISPLAY or WAYLAND_DISPLAY); the window needs one." >&2
    echo "Without one, $build/cli/kestrow-cli offers the same work: kestrow-cli tables DEMO" >&2
    exit 1
fi
exec "$build/app/kestrow"
