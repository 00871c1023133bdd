#!/usr/bin/env bash
# Installs the Debian packages TORVANE needs (as root, or through sudo) and
# builds it into build/. Usage: ./setup.sh [--sanitize | --web]   (--sanitize
# builds build-asan/ with AddressSanitizer and UndefinedBehaviorSanitizer,
# --web the browser version into build-web/ with emscripten)
# TORVANE_JOBS sets the number of parallel build jobs (default: all cores);
# TORVANE_WERROR=ON treats warnings as errors (run-tests.sh sets it).
set -euo pipefail
cd "$(dirname "$0")"

packages=(g++ cmake make pkg-config libsdl2-dev libx11-dev libpng-dev libgtest-dev
          unifont hershey-fonts-data console-setup-linux xvfb xauth xdotool
          dpkg-dev file groff-base man-db desktop-file-utils python3
          emscripten zlib1g-dev chromium chromium-driver python3-selenium clang-tidy)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  if [ "$(id -u)" -eq 0 ]; then
    as_root=()
  elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
  else
    echo "setup: ${missing[*]} must be installed; run ./setup.sh as root or install sudo" >&2
    exit 1
  fi
  "${as_root[@]}" apt-get update -qq || true
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

jobs=${TORVANE_JOBS:-$(nproc 2>/dev/null || echo 2)}
werror=-DTORVANE_WERROR=${TORVANE_WERROR:-OFF}
if [ "${1:-}" = "--web" ]; then
  # emscripten's scripts want Debian's python3; its cache of system libraries
  # is the package's where that can be written, else one in build-web/
  export EMSDK_PYTHON=/usr/bin/python3
  [ -w /usr/share/emscripten/cache ] || export EM_CACHE="$PWD/build-web/emcache"
  emcmake cmake -S web -B build-web "$werror" >/dev/null
  cmake --build build-web -j "$jobs"
elif [ "${1:-}" = "--sanitize" ]; then
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTORVANE_SANITIZE=ON "$werror" >/dev/null
  cmake --build build-asan -j "$jobs"
else
  cmake -S . -B build "$werror" >/dev/null
  cmake --build build -j "$jobs"
fi
