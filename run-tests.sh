#!/usr/bin/env bash
# Checks the layers of the includes, then sets up, builds and runs every
# test: once in the normal build (with the browser version in Chromium),
# once with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
# The includes first: a folder includes only the layers below it.
.ci/check-layers
# Warnings are errors here and in CI (a plain build only counts them; its
# setup.log holds them).
export TORVANE_WERROR=ON
./setup.sh
# Files and functions of the viewer kept short enough to read.
.ci/check-sizes
./setup.sh --sanitize
./setup.sh --web  # the browser version, which build/'s tests drive in Chromium
jobs=${TORVANE_JOBS:-$(nproc 2>/dev/null || echo 2)}
echo "== tests (build/)"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300
echo "== tests with sanitizers (build-asan/)"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600
