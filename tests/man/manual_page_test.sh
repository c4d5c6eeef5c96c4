#!/usr/bin/env bash
# The manual page: no warning from groff or mandoc, and no word hyphenated
# at any width (each rendering equals one with hyphenation forced off after
# every macro); and the lines it gives for a new kelto.ini are those of
# tests/support/fresh_kelto.ini. Skipped (77) without groff or mandoc.
# Usage: manual_page_test.sh path/to/plotter-setup.1
set -u
page=$1
for tool in groff mandoc; do
  command -v "$tool" >/dev/null || { echo "skipped: no $tool"; exit 77; }
done
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

warnings=$(groff -man -ww -z "$page" 2>&1) || fail "groff failed"
[ -z "$warnings" ] || fail "groff: $warnings"
warnings=$(mandoc -T lint -W warning "$page" 2>&1)
[ -z "$warnings" ] || fail "mandoc: $warnings"
[ "$(sed -n '/^\.SH NAME/{n;p;q}' "$page" | wc -c)" -le 81 ] || fail "the NAME line is over 80 bytes"

# The block that starts with the section, its roff escapes undone.
listed=$(awk 'block && /^\.EE$/ { exit } block { print }
              previous == ".EX" && $0 == "[Plotter Settings]" { block = 1; print }
              { previous = $0 }' "$page" |
         sed -e 's/\\&//g' -e 's/\\-/-/g' -e 's/\\ / /g' -e 's/\\e/\\/g')
fresh=$(tr -d '\r' <"$(dirname "$0")/../support/fresh_kelto.ini")
[ "$listed" = "$fresh" ] ||
  fail "the lines of a new kelto.ini differ from fresh_kelto.ini:
$(diff <(echo "$fresh") <(echo "$listed"))"

unhyphenated=$(mktemp)
trap 'rm -f "$unhyphenated"' EXIT
sed -e '/^\.hy/d' -e '/^\./a .nh' "$page" >"$unhyphenated"
for width in $(seq 40 3 79); do
  if ! cmp -s <(groff -man -Tascii "-rLL=${width}n" "$page" 2>/dev/null) \
              <(groff -man -Tascii "-rLL=${width}n" "$unhyphenated" 2>/dev/null); then
    fail "a word is hyphenated at $width columns:"
    diff <(groff -man -Tascii "-rLL=${width}n" "$page" 2>/dev/null | sed "s/.\x08//g") \
         <(groff -man -Tascii "-rLL=${width}n" "$unhyphenated" 2>/dev/null | sed "s/.\x08//g") | head -6
  fi
done

echo "$failures failure(s)"
[ "$failures" = 0 ]
