#!/usr/bin/env bash
# Installs the Debian packages TORVANE needs (as root, or through sudo) and
# builds it into build/. Usage: ./setup.sh [--sanitize | --threads | --web]
# (--sanitize builds build-asan/ with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer; --threads build-tsan/ with clang and
# ThreadSanitizer, only the programs and tests of the code that runs threads;
# --web the browser version into build-web/ with emscripten; --arm the
# recording's libraries and tests for AArch64 into build-arm/ with Debian's
# cross compiler, the tests run under qemu-user)
# TORVANE_JOBS sets the number of parallel build jobs (default: all cores);
# TORVANE_WERROR=ON treats warnings as errors (run-tests.sh sets it).
# What apt-get and the build print goes to setup.log in the build folder;
# the terminal gets a short progress, and the log's errors when one fails.
set -euo pipefail

packages=(g++ cmake make pkg-config libsdl2-dev libx11-dev libpng-dev libgtest-dev
          unifont hershey-fonts-data console-setup-linux xvfb xauth xdotool
          dpkg-dev file groff-base man-db desktop-file-utils shared-mime-info python3
          emscripten zlib1g-dev chromium chromium-driver python3-selenium clang-tidy
          clang libclang-rt-dev llvm strace
          libhdf5-dev libmatio-dev libsndfile1-dev python3-h5py python3-scipy python3-hdf5storage flac
          g++-aarch64-linux-gnu qemu-user libsimde-dev tzdata)

# How long apt-get waits for another package job (unattended upgrades, a
# software centre) to let go of dpkg's lock, in seconds.
lock_timeout=900

# A package counts as present when dpkg has configured it: "installed", or
# configured with triggers still to run ("triggers-pending", or
# "triggers-awaited" by another package), which the job that set them runs.
# One "half-installed", "unpacked" or "half-configured" is being changed by
# such a job, or was left so by one that failed: apt-get, once it has the
# lock, finds it done or finishes it (or says what is wrong).
package_state_present() {  # EFLAG STATUS
  [ "$1" = ok ] || return 1
  case $2 in
    installed | triggers-pending | triggers-awaited) return 0 ;;
    *) return 1 ;;
  esac
}

# The packages named as arguments that are not present, one a line; standard
# input holds dpkg-query's "PACKAGE WANT EFLAG STATUS" lines (a package of
# several architectures has a line for each, and one present is enough).
absent_packages() {
  local -A present=()
  local name want eflag status p
  while read -r name want eflag status _; do
    [ -n "${status:-}" ] && package_state_present "$eflag" "$status" && present[$name]=1
  done
  for p; do
    [ -n "${present[$p]:-}" ] || echo "$p"
  done
  return 0
}

missing_packages() {
  { dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true; } |
    absent_packages "${packages[@]}"
}

# Appends standard input to the log; on a terminal the build's percentage
# is shown on one line as it goes.
show_progress() {  # WHAT
  local line percent=
  if [ -t 1 ]; then
    while IFS= read -r line; do
      printf '%s\n' "$line" >>"$log"
      if [[ $line =~ ^\[\ *([0-9]+)%\] ]] && [ "${BASH_REMATCH[1]}" != "$percent" ]; then
        percent=${BASH_REMATCH[1]}
        printf '\rsetup: %s %3d%%' "$1" "$percent"
      fi
    done
    [ -z "$percent" ] || printf '\r\033[K'
  else
    cat >>"$log"
  fi
}

# Runs a command with no standard input and its output in the log; on
# failure shows the first error the log holds and its end, and ends with the
# command's exit code.
run_logged() {  # WHAT COMMAND...
  local what=$1 codes rc
  shift
  set +e
  "$@" </dev/null 2>&1 | show_progress "$what"
  codes=("${PIPESTATUS[@]}")
  set -e
  rc=${codes[0]}
  [ "$rc" -ne 0 ] || rc=${codes[1]}
  [ "$rc" -ne 0 ] || return 0
  echo "setup: $what failed (exit code $rc)" >&2
  local lines first
  lines=$(wc -l <"$log")
  first=$(grep -n -m1 -E 'error:|Error:|CMake Error|undefined reference|^E: |\*\*\*' "$log" | cut -d: -f1 || true)
  if [ -n "$first" ] && [ "$first" -le $((lines - 40)) ]; then
    echo "setup: the first error, line $first of the log:" >&2
    sed -n "${first},$((first + 19))p" "$log" >&2
    echo "setup: ..." >&2
  fi
  echo "setup: the end of the log:" >&2
  tail -n 40 "$log" >&2
  echo "setup: all of it is in $log" >&2
  exit "$rc"
}

install_packages() {  # PACKAGE...
  local as_root
  if [ "$(id -u)" -eq 0 ]; then
    as_root=()
  elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
  else
    echo "setup: $* must be installed; run ./setup.sh as root or install sudo" >&2
    exit 1
  fi
  echo "setup: installing $* (apt-get waits for other package jobs; output in $log)"
  local apt=(apt-get -o "DPkg::Lock::Timeout=$lock_timeout")
  # Old package lists still serve when they cannot be updated.
  if ! "${as_root[@]}" "${apt[@]}" update -qq </dev/null >>"$log" 2>&1; then
    echo "setup: apt-get update failed; installing from the package lists there are" >>"$log"
  fi
  run_logged "installing the packages" "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    "${apt[@]}" install -y -qq --no-install-recommends "$@"
}

# Configures DIR with clang (the arguments after DIR are cmake's). A DIR
# configured with another compiler is configured afresh: cmake would start
# it again itself, without the settings given.
configure_with_clang() {  # DIR ARGUMENT...
  local dir=$1
  shift
  if [ -f "$dir/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang++$' "$dir/CMakeCache.txt"; then
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
  fi
  run_logged "configuring $dir/" cmake -S . -B "$dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "$@"
}

main() {
  cd "$(dirname "$0")"
  local mode=${1:-} build=build
  case $mode in
    --web) build=build-web ;;
    --sanitize) build=build-asan ;;
    --threads) build=build-tsan ;;
    --arm) build=build-arm ;;
  esac
  mkdir -p "$build"
  log=$PWD/$build/setup.log
  : >"$log"

  local missing
  mapfile -t missing < <(missing_packages)
  [ ${#missing[@]} -eq 0 ] || install_packages "${missing[@]}"

  local jobs=${TORVANE_JOBS:-$(nproc 2>/dev/null || echo 2)}
  local werror=-DTORVANE_WERROR=${TORVANE_WERROR:-OFF}
  echo "setup: building $build/ (output in $log)"
  if [ "$mode" = --web ]; then
    # emscripten's scripts want Debian's python3; its cache of system libraries
    # is the package's where that can be written, else one in build-web/
    export EMSDK_PYTHON=/usr/bin/python3
    [ -w /usr/share/emscripten/cache ] || export EM_CACHE="$PWD/build-web/emcache"
    # one configured from web/ alone, as it once was, is configured afresh
    if [ -f build-web/CMakeCache.txt ] && ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$PWD" build-web/CMakeCache.txt; then
      rm -rf build-web/CMakeCache.txt build-web/CMakeFiles
    fi
    run_logged "configuring $build/" emcmake cmake -S . -B build-web "$werror"
  elif [ "$mode" = --sanitize ]; then
    # clang, beside the GCC of build/: its warnings count as well
    configure_with_clang build-asan -DCMAKE_BUILD_TYPE=Debug -DTORVANE_SANITIZE=address "$werror"
  elif [ "$mode" = --arm ]; then
    run_logged "configuring $build/" cmake -S . -B build-arm \
      -DCMAKE_TOOLCHAIN_FILE="$PWD/tests/arm/aarch64-linux-gnu.cmake" -DTORVANE_RECORDING_ONLY=ON "$werror"
  elif [ "$mode" = --threads ]; then
    configure_with_clang build-tsan -DCMAKE_BUILD_TYPE=Debug -DTORVANE_SANITIZE=thread "$werror"
  else
    run_logged "configuring $build/" cmake -S . -B build "$werror"
  fi
  local targets=()
  # the tests labelled threads and the programs they drive
  [ "$mode" != --threads ] || targets=(--target dataout_tests import_tests e2e_tests torvane torvane-import torvane-export)
  [ "$mode" != --arm ] || targets=(--target recording_tests kernel_ranges)
  run_logged "building $build/" cmake --build "$build" -j "$jobs" "${targets[@]}"
  local warnings
  warnings=$(grep -c 'warning:' "$log" || true)
  if [ "$warnings" -gt 0 ]; then
    echo "setup: $build/ is built, with $warnings compiler warnings (see $log)"
  else
    echo "setup: $build/ is built"
  fi
}

# Sourced (by the set-up test), it only defines the functions.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  main "$@"
fi
