#!/usr/bin/env bash
# cpack -G DEB: the package's name, version, dependencies and contents, and
# the help shown by the torvane it holds. Usage: package_test.sh BUILD VERSION SOURCE
set -euo pipefail
build=$1 version=$2 source=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" </dev/null >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log"; fail "cpack"; }
debs=("$tmp"/out/torvane_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single torvane_*.deb: ${debs[*]}"
deb=${debs[0]}

[ "$(dpkg-deb -f "$deb" Package)" = torvane ] || fail "package name $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libsdl2-2.0-0 libpng16-16; do
  [[ ", $depends," == *", $lib "* || ", $depends," == *", $lib,"* ]] || fail "no dependency on $lib: $depends"
done

contents=$(dpkg-deb -c "$deb")
for p in torvane devpath mousechk img2png prn2png torvane-export torvane-import; do
  grep -q " \./usr/bin/$p -> \.\./lib/torvane/$p\$" <<<"$contents" || fail "no link usr/bin/$p"
  grep -q "^-rwxr-xr-x .* \./usr/lib/torvane/$p\$" <<<"$contents" || fail "no program usr/lib/torvane/$p"
  grep -q " \./usr/share/man/man1/$p\.1\$" <<<"$contents" || fail "no manual page $p.1"
done
for f in usr/lib/torvane/TORVANE.HLP usr/lib/torvane/pc98-window.so usr/share/applications/torvane.desktop \
         usr/share/icons/hicolor/192x192/apps/torvane.png usr/share/icons/hicolor/64x64/apps/torvane.png; do
  grep -q " \./$f\$" <<<"$contents" || fail "no $f"
done
for f in FURNACE.CFG FURNACE.DAT PROCESS.DAT; do
  grep -q "^-rw-r--r-- .* \./usr/share/doc/torvane/examples/$f\$" <<<"$contents" || fail "no example usr/share/doc/torvane/examples/$f"
done
built=$(awk '{print $6}' <<<"$contents" | grep -E '\.(cpp|h|c|o|a|cmake|txt|log)$' || true)
[ -z "$built" ] || fail "build files in the package: $built"
icons=$(grep '^-' <<<"$contents" | awk '{print $6}' | grep '^\./usr/share/icons/' | sort | tr '\n' ' ')
[ "$icons" = "./usr/share/icons/hicolor/192x192/apps/torvane.png ./usr/share/icons/hicolor/64x64/apps/torvane.png " ] ||
  fail "icons in the package: $icons"
others=$(grep -v -e ' root/root ' <<<"$contents" || true)
[ -z "$others" ] || fail "entries not owned by root: $others"
outside=$(awk '{print $6}' <<<"$contents" | grep -v -e '^\./$' -e '^\./usr/' || true)
[ -z "$outside" ] || fail "entries outside /usr: $outside"

dpkg-deb -x "$deb" "$tmp/x"
for f in FURNACE.CFG FURNACE.DAT PROCESS.DAT; do
  cmp -s "$tmp/x/usr/share/doc/torvane/examples/$f" "$source/examples/$f" || fail "the packaged $f is not the example's"
done
cmp -s "$tmp/x/usr/share/applications/torvane.desktop" "$source/packaging/torvane.desktop" || fail "the packaged desktop entry differs"
rc=0
(cd "$tmp" && "$tmp/x/usr/bin/torvane" </dev/null >help.txt 2>/dev/null) || rc=$?
[ "$rc" -eq 1 ] && cmp -s <(tr -d '\r' <"$tmp/help.txt") <(tr -d '\r' <"$tmp/x/usr/lib/torvane/TORVANE.HLP") || fail "packaged torvane: $rc"
echo "package: passed"
