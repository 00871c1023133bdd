#!/usr/bin/env bash
# Checks the layers of the includes, then sets up, builds and runs every
# test: in the normal build (GCC, with the browser version in Chromium), in
# clang's build with AddressSanitizer and UndefinedBehaviorSanitizer, and
# the tests of the code that runs threads (label threads) with
# ThreadSanitizer, and the recording's tests built for AArch64 under
# qemu-user (its NEON loops). Warnings are errors in every build. Each step says how
# long the run has taken so far.
set -euo pipefail
cd "$(dirname "$0")"
started=$SECONDS
step() { echo "== $* (at $((SECONDS - started)) s)"; }
# The includes first: a folder includes only the layers below it.
.ci/check-layers
# No merge left half done.
if git rev-parse --git-dir >/dev/null 2>&1 && git grep -nE '^(<<<<<<<|>>>>>>>) ' -- . ':!*.png' >&2; then
  echo "run-tests: conflict markers in the files above" >&2; exit 1
fi
# Warnings are errors here and in CI (a plain build only counts them; its
# setup.log holds them).
export TORVANE_WERROR=ON
step "build/ (GCC)"
./setup.sh
# Files and functions of the viewer kept short enough to read.
step "sizes"
.ci/check-sizes
step "build-asan/ (clang, sanitizers)"
./setup.sh --sanitize
step "build-web/ (emscripten)"
./setup.sh --web  # the browser version, which build/'s tests drive in Chromium
step "build-tsan/ (clang, ThreadSanitizer)"
./setup.sh --threads
step "build-arm/ (AArch64 cross compiler)"
./setup.sh --arm
jobs=${TORVANE_JOBS:-$(nproc 2>/dev/null || echo 2)}
step "tests (build/)"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300
step "tests with sanitizers (build-asan/)"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600
step "tests of threads with ThreadSanitizer (build-tsan/)"
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j "$jobs" --timeout 600 -L threads
step "tests of the recording on AArch64 under qemu (build-arm/)"
ctest --test-dir build-arm --output-on-failure -j "$jobs" --timeout 600
step "all passed"
