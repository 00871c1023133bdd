#!/usr/bin/env bash
# A program of the browser build prints under node what its native build
# prints. Usage: same_output.sh NATIVE_PROGRAM BROWSER_BUILD_SCRIPT
set -euo pipefail
[ -f "$2" ] || { echo "FAIL: $2 is not built (./setup.sh --web)" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$1" >"$tmp/native"
# node 20 runs emscripten's scripts only without its own fetch
node --no-experimental-fetch "$2" >"$tmp/browser"
if ! diff "$tmp/native" "$tmp/browser" >"$tmp/diff"; then
  echo "FAIL: $(basename "$2") differs from the native program ($(grep -c '^<' "$tmp/diff") lines):" >&2
  head -20 "$tmp/diff" >&2
  exit 1
fi
echo "$(wc -l <"$tmp/native") lines alike"
