#!/usr/bin/env bash
# The manual pages and the desktop entry: no warning from groff, man or
# desktop-file-validate, and torvane.1 holds every line of the help file.
# Usage: docs_test.sh BUILD SOURCE
set -euo pipefail
build=$1 source=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

for p in torvane devpath mousechk img2png prn2png torvane-export torvane-import; do
  page=$build/man/$p.1
  [ -s "$page" ] || fail "$page is missing"
  out=$(groff -man -ww -z "$page" 2>&1) && [ -z "$out" ] || fail "groff on $p.1: $out"
  out=$(MANWIDTH=80 man --warnings -l -Tutf8 "$page" 2>&1 >/dev/null) && [ -z "$out" ] || fail "man on $p.1: $out"
  text=$(MANWIDTH=80 man -l -Tutf8 "$page" 2>/dev/null | sed 's/.\x08//g')
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" "SEE ALSO"; do
    [ "$p" = torvane ] && [ "$section" = "EXIT STATUS" ] && ! grep -qi '^exit' "$source/viewer/control/TORVANE.HLP" && continue
    grep -q "^$section\$" <<<"$text" || fail "$p.1 has no $section"
  done
done

# torvane.1: one environment section, examples, and a description of its own
# (neither the table cell of the README nor a count of the programs).
text=$(MANWIDTH=80 man -l -Tutf8 "$build/man/torvane.1" 2>/dev/null | sed 's/.\x08//g')
[ "$(grep -c '^ENVIRONMENT' <<<"$text")" = 1 ] || fail "torvane.1 has not exactly one environment section"
grep -q '^EXAMPLES$' <<<"$text" || fail "torvane.1 has no EXAMPLES"
! grep -qi 'two installation tools\|The viewer; TORVANE.HLP' <<<"$text" || fail "torvane.1 pastes the README's words"

# The text of the page, requests and font changes taken out, on one line.
flat() { grep -v '^\.' "$1" | sed -e 's/\\f[BRI]//g' -e 's/\\-/-/g' -e 's/\\e/\\/g' -e 's/\\&//g' | tr -s ' \t\n' ' '; }
page=$(flat "$build/man/torvane.1")
while IFS= read -r line; do
  line=$(tr -s ' \t' ' ' <<<"${line%$'\r'}" | sed -e 's/^ //' -e 's/ $//')
  [[ -z "$line" || "$line" == TORVANE* || "$line" =~ ^[A-Z].*:$ ]] && continue
  [[ "$page" == *"$line"* ]] || fail "torvane.1 lacks the help line: $line"
done <"$source/viewer/control/TORVANE.HLP"

out=$(desktop-file-validate "$source/packaging/torvane.desktop" 2>&1) && [ -z "$out" ] || fail "desktop-file-validate: $out"
# The file types it opens: CSV and TSV at least, and every type one that the
# shared MIME database or file(1)'s magic gives a file.
mime=$(sed -n 's/^MimeType=//p' "$source/packaging/torvane.desktop")
for type in text/csv text/tab-separated-values; do
  [[ ";$mime" == *";$type;"* ]] || fail "the desktop entry's MimeType lacks $type: $mime"
done
IFS=';' read -ra types <<<"$mime"
for type in "${types[@]}"; do
  [ -f "/usr/share/mime/$type.xml" ] || grep -q "^$type " /usr/share/mime/aliases ||
    grep -qaF "$type" /usr/share/misc/magic.mgc || fail "MimeType $type is known neither to shared-mime-info nor to file"
done

# What torvane.1 and torvane-import.1 tell of text recordings and the
# example.
section() {  # PAGE HEADING: that section's text, on one line
  MANWIDTH=200 man -l -Tutf8 "$build/man/$1.1" 2>/dev/null | sed 's/.\x08//g' |
    awk -v h="$2" '/^[A-Z]/ { on = ($0 == h); next } on' | tr -s ' \n' ' '
}
grep -q ' 5 a CSV or TSV file could not be imported' <<<"$(section torvane 'EXIT STATUS')" ||
  fail "torvane.1 has no exit code 5"
grep -q ' torvane run\.csv ' <<<"$(section torvane EXAMPLES)" || fail "torvane.1 has no example of a CSV"
grep -q 'share/doc/torvane/examples/ The example recording' <<<"$(section torvane FILES)" ||
  fail "torvane.1 does not say where the example is"
grep -q ' torvane-import run\.csv ' <<<"$(section torvane-import EXAMPLES)" || fail "torvane-import.1 has no EXAMPLES"
grep -q 'A blank cell is a gap in the chart when the CSV is opened directly (torvane FILE.csv); in the written configuration it reads 0\.' \
  <<<"$(section torvane-import IMPORT)" || fail "torvane-import.1 does not say how blank cells are drawn"
for size in 64 192; do
  icon=$build/icons/${size}x${size}/apps/torvane.png
  [ "$(od -An -tx1 -N24 "$icon" | tr -d ' \n')" = "$(printf '89504e470d0a1a0a0000000d49484452%08x%08x' "$size" "$size")" ] ||
    fail "$icon is not a $size x $size PNG"
done
echo "docs: passed"
