#!/usr/bin/env bash
# The page installs under share/torvane/web, from the browser build itself
# and with the native build's installation where the browser version is built.
# Usage: install_test.sh BUILD_WEB_DIR NATIVE_BUILD_DIR
set -euo pipefail
web=$1 native=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -f "$web/page/torvane.wasm" ] || fail "$web/page is not built: ./setup.sh --web"
cmake --install "$web" --prefix "$tmp/web" >/dev/null
DESTDIR="$tmp/native" cmake --install "$native" --prefix /usr >/dev/null
for root in "$tmp/web" "$tmp/native/usr"; do
  for f in index.html page.js page.css torvane.js torvane.wasm torvane.data; do
    [ -s "$root/share/torvane/web/$f" ] || fail "$root/share/torvane/web/$f is not installed"
  done
  # every file the page names is there
  for f in $(grep -o '\(src\|href\)="[^"#]*"' "$root/share/torvane/web/index.html" | sed 's/.*="\(.*\)"/\1/'); do
    [ -e "$root/share/torvane/web/$f" ] || fail "index.html names $f, which is not installed"
  done
done
cmp -s "$web/page/torvane.wasm" "$tmp/native/usr/share/torvane/web/torvane.wasm" || fail "the installed program differs from the built one"
echo "page installed"
