#!/usr/bin/env bash
# The browser's page within its size: all its files at most 1.5 MiB, and
# 500 KB compressed (each file by gzip -9, as a server sends them).
# Usage: page_size.sh PAGE_DIR
set -euo pipefail
page=$1
most=1572864
mostCompressed=512000
[ -f "$page/torvane.wasm" ] || { echo "FAIL: $page/torvane.wasm is missing (./setup.sh --web)" >&2; exit 1; }
bytes=0
compressed=0
for f in "$page"/*; do
  [ -f "$f" ] || continue
  n=$(stat -c %s "$f")
  c=$(gzip -9 -c "$f" | wc -c)
  printf '  %-14s %9d bytes %9d compressed\n' "$(basename "$f")" "$n" "$c"
  bytes=$((bytes + n))
  compressed=$((compressed + c))
done
echo "page: $bytes bytes (at most $most), $compressed compressed (at most $mostCompressed)"
if [ "$bytes" -gt "$most" ] || [ "$compressed" -gt "$mostCompressed" ]; then
  echo "FAIL: the page is larger than it may be" >&2
  exit 1
fi
