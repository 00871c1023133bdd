#!/usr/bin/env bash
# setup.sh without root and without apt: which dpkg states count as
# installed, and a copy of the script run over stand-ins for dpkg-query,
# apt-get, sudo and cmake (the calls they get, the log, the progress, what a
# failure shows). Usage: setup_test.sh SOURCE
set -euo pipefail
source_dir=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# ---- the package states, as dpkg-query gives them ----
(
  # shellcheck source=../../setup.sh
  . "$source_dir/setup.sh"
  states='configured install ok installed
held hold ok installed
to-be-removed deinstall ok installed
triggers install ok triggers-pending
awaiting install ok triggers-awaited
halfconf install ok half-configured
unpacked install ok unpacked
halfinst install reinstreq half-installed
leftover deinstall ok config-files
purged purge ok not-installed
twoarch install ok half-configured
twoarch install ok installed'
  absent=$(absent_packages configured held to-be-removed triggers awaiting halfconf unpacked \
    halfinst leftover purged twoarch unknown <<<"$states" | tr '\n' ' ')
  [ "$absent" = "halfconf unpacked halfinst leftover purged unknown " ] || fail "absent packages: $absent"
  # Nothing at all from dpkg-query: every package is missing.
  absent=$(absent_packages a b </dev/null | tr '\n' ' ')
  [ "$absent" = "a b " ] || fail "absent without dpkg's answer: $absent"
) || exit 1

# ---- the script itself, over stand-ins ----
fake=$tmp/fake
mkdir -p "$fake" "$tmp/tree"
cp "$source_dir/setup.sh" "$tmp/tree/setup.sh"
calls=$tmp/calls
export FAKE_CALLS=$calls FAKE_STATUS=$tmp/status
# setup.sh sets DEBIAN_FRONTEND for apt-get install; the build gets the
# default warning rule.
unset DEBIAN_FRONTEND TORVANE_WERROR
# Each stand-in writes its arguments and its standard input to the calls.
cat >"$fake/dpkg-query" <<'EOF'
#!/bin/bash
cat "$FAKE_STATUS"
echo "dpkg-query: no packages found matching unknown" >&2
exit 1
EOF
cat >"$fake/id" <<'EOF'
#!/bin/bash
echo "${FAKE_UID:-0}"
EOF
cat >"$fake/sudo" <<'EOF'
#!/bin/bash
echo "sudo $*" >>"$FAKE_CALLS"
exec "$@"
EOF
cat >"$fake/apt-get" <<'EOF'
#!/bin/bash
echo "apt-get $* <$(readlink /proc/self/fd/0) DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-}" >>"$FAKE_CALLS"
for a; do
  if [ "$a" = install ] && [ -n "${FAKE_APT_FAIL:-}" ]; then
    echo "E: Could not get lock /var/lib/dpkg/lock-frontend"
    exit 100
  fi
done
echo "Selecting previously unselected package"
EOF
cat >"$fake/cmake" <<'EOF'
#!/bin/bash
echo "cmake $* <$(readlink /proc/self/fd/0)" >>"$FAKE_CALLS"
[ "$1" = --build ] || { echo "-- Build files have been written"; exit 0; }
for i in $(seq 1 300); do
  printf '[%3d%%] Building CXX object part%d.o\n' $((i / 3)) "$i"
  [ "$i" = 100 ] && [ -n "${FAKE_BUILD_FAIL:-}" ] && echo "part100.cpp:1:5: error: boom"
done
[ -z "${FAKE_BUILD_FAIL:-}" ] || { echo "make: *** [all] Error 2"; exit 2; }
echo "part7.cpp:2:1: warning: unused"
EOF
chmod +x "$fake"/*

# Runs the copy with the stand-ins first on PATH and standard input closed.
run_setup() {
  : >"$calls"
  rc=0
  PATH="$fake:$PATH" TORVANE_JOBS=3 bash "$tmp/tree/setup.sh" <&- >"$tmp/out" 2>"$tmp/err" || rc=$?
}
all=$(sed -n '/^packages=(/,/)/p' "$source_dir/setup.sh" | tr -d '()' | sed 's/packages=//' | tr -s ' \n' '\n' | grep .)
log=$tmp/tree/build/setup.log

# Everything present (a package whose triggers wait counts): no apt-get; the
# build's lines go to the log, the terminal gets a few.
{ while read -r p; do echo "$p install ok installed"; done <<<"$all"; } >"$FAKE_STATUS"
sed -i 's/^cmake install ok installed$/cmake install ok triggers-pending/' "$FAKE_STATUS"
run_setup
[ "$rc" -eq 0 ] || fail "setup with everything present: exit code $rc: $(cat "$tmp/err")"
! grep -q apt-get "$calls" || fail "apt-get called with everything present: $(cat "$calls")"
grep -qx "cmake -S . -B build -DTORVANE_WERROR=OFF </dev/null" "$calls" || fail "configure call: $(cat "$calls")"
grep -qx "cmake --build build -j 3 </dev/null" "$calls" || fail "build call: $(cat "$calls")"
[ "$(grep -c 'Building CXX object' "$log")" = 300 ] || fail "the log lacks the build's lines"
[ "$(wc -l <"$tmp/out")" -le 3 ] && [ ! -s "$tmp/err" ] || fail "setup printed: $(cat "$tmp/out" "$tmp/err")"
grep -q "^setup: build/ is built, with 1 compiler warnings (see $log)\$" "$tmp/out" || fail "no end line: $(cat "$tmp/out")"

# On a terminal the percentage is shown on one line.
: >"$calls"
PATH="$fake:$PATH" script -qec "bash $tmp/tree/setup.sh --sanitize" /dev/null </dev/null >"$tmp/tty" 2>&1 ||
  fail "setup on a terminal: $(cat "$tmp/tty")"
grep -q $'\rsetup: building build-asan/ 100%' "$tmp/tty" || fail "no progress on a terminal: $(cat -A "$tmp/tty" | head)"
! grep -q 'Building CXX object' "$tmp/tty" || fail "the build's lines on the terminal"
[ -s "$tmp/tree/build-asan/setup.log" ] || fail "no build-asan/setup.log"

# Two packages missing, not root: installed through sudo, both apt-get calls
# waiting for the lock, with no standard input.
sed -i -e 's/^pkg-config install ok installed$/pkg-config install ok half-configured/' \
       -e '/^python3 /d' "$FAKE_STATUS"
FAKE_UID=1000 run_setup
[ "$rc" -eq 0 ] || fail "setup through sudo: exit code $rc: $(cat "$tmp/err")"
grep -qx "sudo apt-get -o DPkg::Lock::Timeout=900 update -qq" "$calls" &&
  grep -qx "apt-get -o DPkg::Lock::Timeout=900 update -qq </dev/null DEBIAN_FRONTEND=" "$calls" &&
  grep -qx "sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends pkg-config python3" "$calls" &&
  grep -qx "apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends pkg-config python3 </dev/null DEBIAN_FRONTEND=noninteractive" "$calls" ||
  fail "apt-get calls: $(cat "$calls")"
grep -q "^setup: installing pkg-config python3 " "$tmp/out" || fail "no installing line: $(cat "$tmp/out")"
grep -q "Selecting previously unselected package" "$log" || fail "apt-get's output is not in the log"

# As root, apt-get directly; its failure ends setup with its exit code and
# its words, before anything is built.
FAKE_APT_FAIL=1 run_setup
[ "$rc" -eq 100 ] || fail "failed apt-get: exit code $rc"
! grep -q '^sudo' "$calls" && ! grep -q '^cmake' "$calls" || fail "calls after a failed apt-get: $(cat "$calls")"
grep -q "^E: Could not get lock" "$tmp/err" && grep -q "^setup: all of it is in $log\$" "$tmp/err" ||
  fail "failed apt-get showed: $(cat "$tmp/err")"

# A failed build: its exit code, the first error with the lines after it,
# and the end of the log.
sed -i '$a python3 install ok installed' "$FAKE_STATUS"
sed -i 's/^pkg-config install ok half-configured$/pkg-config install ok installed/' "$FAKE_STATUS"
FAKE_BUILD_FAIL=1 run_setup
[ "$rc" -eq 2 ] || fail "failed build: exit code $rc"
grep -q "^setup: building build/ failed (exit code 2)\$" "$tmp/err" &&
  grep -q "^setup: the first error, line 102 of the log:\$" "$tmp/err" &&
  grep -q "^part100.cpp:1:5: error: boom\$" "$tmp/err" &&
  grep -q "^\[ 99%\] Building CXX object part299.o\$" "$tmp/err" &&
  grep -q "^make: \*\*\* \[all\] Error 2\$" "$tmp/err" &&
  grep -q "^setup: all of it is in $log\$" "$tmp/err" || fail "failed build showed: $(cat "$tmp/err")"
[ "$(wc -l <"$tmp/err")" -lt 70 ] || fail "failed build printed $(wc -l <"$tmp/err") lines"
echo "setup: passed"
