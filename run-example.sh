#!/usr/bin/env bash
# Sets up and opens the bundled example recording in a window.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
cd examples
exec ../build/bin/torvane FURNACE.CFG "$@"
