#!/usr/bin/env bash
# cmake --install into a temporary DESTDIR; the installed programs run
# through their links in bin/ from another working directory, also after the
# whole tree is moved. Usage: install_test.sh BUILD SOURCE
set -euo pipefail
build=$1 source=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR=$tmp/root cmake --install "$build" --prefix /opt/torvane >"$tmp/install.log" ||
  { cat "$tmp/install.log"; fail "cmake --install"; }
prefix=$tmp/root/opt/torvane

for p in torvane devpath mousechk img2png prn2png torvane-export torvane-import; do
  [ "$(readlink "$prefix/bin/$p")" = "../lib/torvane/$p" ] || fail "bin/$p is not the link ../lib/torvane/$p"
  [ -x "$prefix/lib/torvane/$p" ] || fail "lib/torvane/$p is not installed"
  [ -s "$prefix/share/man/man1/$p.1" ] || fail "man1/$p.1 is not installed"
done
for f in lib/torvane/TORVANE.HLP lib/torvane/pc98-window.so share/applications/torvane.desktop \
         share/icons/hicolor/192x192/apps/torvane.png share/icons/hicolor/64x64/apps/torvane.png; do
  [ -s "$prefix/$f" ] || fail "$f is not installed"
done
# Nothing of the build beside the programs: no sources, objects or scripts of
# it, and in the icon theme only the icons.
built=$(cd "$prefix" && find . -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' -o -name '*.o' -o -name '*.a' \
  -o -name '*.cmake' -o -name '*.txt' -o -name '*.log' \) | sort)
[ -z "$built" ] || fail "build files installed: $built"
icons=$(cd "$prefix/share/icons/hicolor" && find . ! -type d | sort | tr '\n' ' ')
[ "$icons" = "./192x192/apps/torvane.png ./64x64/apps/torvane.png " ] || fail "the icon theme holds: $icons"
# The example recording, as the source has it.
for f in FURNACE.CFG FURNACE.DAT PROCESS.DAT; do
  cmp -s "$prefix/share/doc/torvane/examples/$f" "$source/examples/$f" || fail "share/doc/torvane/examples/$f is not the example's"
done

# Runs the installed programs found along PATH, in an empty directory.
check_programs() {
  local bin=$1 lib=$2
  mkdir -p "$tmp/work" && cd "$tmp/work"
  local rc=0
  PATH="$bin:$PATH" torvane </dev/null >help.txt 2>banner.txt || rc=$?
  [ "$rc" -eq 1 ] || fail "torvane without parameters: exit code $rc"
  cmp -s <(tr -d '\r' <help.txt) <(tr -d '\r' <"$source/viewer/control/TORVANE.HLP") || fail "torvane did not show TORVANE.HLP: $(head -3 help.txt)"

  # The window module is found beside the program: with a display that does
  # not answer, it is SDL that says so (the display libraries keep memory to
  # the end, which a sanitizer build does not count).
  printf 'Install test\r\nTIME\tsec\t1\r\nD.DAT\tV\tV\t0\t10\r\n' >chart.cfg
  printf '     1\r\n     2\r\n' >D.DAT
  rc=0
  PATH="$bin:$PATH" DISPLAY=:9797 WAYLAND_DISPLAY= SDL_VIDEODRIVER= PC98_SCRIPT= \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" torvane chart.cfg </dev/null >/dev/null 2>window.txt || rc=$?
  [ "$rc" -eq 11 ] && grep -q '^pc98: the display :9797 does not answer' window.txt ||
    fail "torvane did not load its window module: $rc $(cat window.txt)"

  local dos="C:${lib//\//\\}" out
  rc=0; out=$(PATH=$dos "$bin/devpath" torvane.hlp </dev/null) || rc=$?
  out=${out%$'\r'}
  [ "$rc" -eq 0 ] && [[ "${out^^}" == "DEVICE=${dos^^}\\TORVANE.HLP" ]] || fail "devpath: $rc $out"
  rc=0; out=$(PATH=$dos "$bin/devpath" nothing.sys </dev/null) || rc=$?
  [ "$rc" -eq 1 ] || fail "devpath of a missing file: $rc $out"

  rc=0; out=$("$bin/mousechk" </dev/null) || rc=$?
  [ "$rc" -eq 0 ] && [ "${out%$'\r'}" = "MOUSE.SYS is installed." ] || fail "mousechk: $rc $out"
  rc=0; out=$(PC98_MOUSE=none "$bin/mousechk" </dev/null) || rc=$?
  [ "$rc" -eq 1 ] && [ "${out%$'\r'}" = "MOUSE.SYS is not installed." ] || fail "mousechk without a driver: $rc $out"

  # The installed example opens headless where it is copied to, as its
  # manual page says.
  rm -rf example && cp -r "$lib/../../share/doc/torvane/examples" example
  printf 'mouse 320 200 x3\ntext screen.txt\nkey q\n' >example/show.txt
  rc=0
  (cd example && PATH="$bin:$PATH" PC98_SCRIPT=show.txt torvane FURNACE.CFG </dev/null >/dev/null 2>&1) || rc=$?
  [ "$rc" -eq 0 ] && grep -q ' CH1 ZONE1 ' example/screen.txt && grep -q ' 1800 TIME ' example/screen.txt || fail "the installed example: $rc"

  printf 'r\r\nT\ts\t1\r\nA.DAT\tA\tu\t0\t9\r\n' >R.CFG
  printf ' 1\r\n 2\r\n' >A.DAT
  rc=0; out=$(PATH="$bin:$PATH" torvane-export R.CFG </dev/null) || rc=$?
  [ "$rc" -eq 0 ] && [ "$out" = $'T [s],A [u]\r\n0,1\r\n1,2\r' ] || fail "torvane-export: $rc $out"
  cd "$tmp"
}
check_programs "$prefix/bin" "$prefix/lib/torvane"
mv "$tmp/root/opt/torvane" "$tmp/moved"
check_programs "$tmp/moved/bin" "$tmp/moved/lib/torvane"
echo "install: passed"
