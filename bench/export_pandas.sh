#!/usr/bin/env bash
# The CSV benchmark of torvane-export with the comparison a user would make:
# pandas read_fwf then to_csv on the same file. Installs Debian's
# python3-pandas for it (as root, or through sudo); the tests never need it.
# Usage: bench/export_pandas.sh [BUILD, default build-rel] [records]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-rel}
if ! python3 -c 'import pandas' 2>/dev/null; then
  if [ "$(id -u)" -eq 0 ]; then as_root=(); else as_root=(sudo); fi
  "${as_root[@]}" apt-get update -qq || true
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends python3-pandas
fi
[ -x "$build/bench/bench_export" ] || {
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j "${TORVANE_JOBS:-4}" --target bench_export torvane-export
}
exec "$build/bench/bench_export" "${2:-10000000}" --pandas
