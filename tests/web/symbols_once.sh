#!/usr/bin/env bash
# Every function and object of the browser version is defined in one of its
# libraries only: a second definition would link or not by the libraries'
# order. The libraries are those the browser build lists in libraries.txt.
# Usage: symbols_once.sh BUILD_WEB_DIR
set -euo pipefail
list=$1/libraries.txt
[ -f "$list" ] || { echo "FAIL: $list is missing (./setup.sh --web)" >&2; exit 1; }
mapfile -t libraries <"$list"
[ ${#libraries[@]} -gt 0 ] || { echo "FAIL: $list names no library" >&2; exit 1; }
for library in "${libraries[@]}"; do
  [ -f "$library" ] || { echo "FAIL: $library is not built (./setup.sh --web)" >&2; exit 1; }
done
# strong definitions only: code (T), data (D, B) and constants (R); inline
# functions and templates are weak (W) in every object that uses them
twice=$(llvm-nm --defined-only "${libraries[@]}" 2>/dev/null | awk '$2 ~ /^[TDBR]$/ { print $3 }' | sort | uniq -d)
if [ -n "$twice" ]; then
  echo "FAIL: defined more than once in the browser version's libraries:" >&2
  while IFS= read -r symbol; do
    echo "  $symbol ($(llvm-cxxfilt "$symbol")) in:" >&2
    for library in "${libraries[@]}"; do
      llvm-nm --defined-only -A "$library" 2>/dev/null | awk -v s="$symbol" '$4 == s && $3 ~ /^[TDBR]$/ { print "    " $1 }' >&2
    done
  done <<<"$twice"
  exit 1
fi
echo "${#libraries[@]} libraries, each symbol defined once"
