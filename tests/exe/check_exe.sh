#!/usr/bin/env bash
# The Windows program as it ships: a 32-bit GUI program that Windows XP loads,
# importing only what XP's KERNEL32, USER32 and msvcrt export (xp_imports.txt),
# carrying one icon group and its images and nothing else (no manifest, no
# version record), under a name that Windows' installer detection leaves
# alone. Usage: check_exe.sh path/to/program.exe
set -u
exe=$1
here=$(dirname "$0")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

name=$(basename "$exe")
lower=${name,,}
for word in setup install update upgrade patch; do
  [[ $lower != *$word* ]] || fail "$name contains \"$word\": Windows treats it as an installer and asks to elevate it"
done

headers=$(i686-w64-mingw32-objdump -p "$exe") || { echo "FAIL: objdump cannot read $exe"; exit 1; }
field() { awk -v key="$1" '$1 == key { print $2; exit }' <<<"$headers"; }
grep -q 'file format pei-i386$' <<<"$headers" || fail "not a 32-bit x86 PE image"
[ "$(field Magic)" = 010b ] || fail "not PE32 (Magic $(field Magic))"
[ "$(field Subsystem)" = 00000002 ] || fail "not a GUI program (Subsystem $(field Subsystem))"
for kind in Subsystem OSystem; do
  version=$(field "Major${kind}Version").$(field "Minor${kind}Version")
  awk -v v="$version" 'BEGIN { split(v, p, "."); exit !(p[1] < 5 || (p[1] == 5 && p[2] <= 1)) }' ||
    fail "$kind version $version: Windows XP (5.1) does not load it"
done

# "DLL function" for every import, or "? line" for one that is not by name.
imports=$(awk '
  /^\tDLL Name: / { dll = toupper($3); next }
  dll != "" && /^$/ { dll = ""; next }
  dll != "" && /^\tvma:/ { next }
  dll != "" && /^\t[0-9a-f]+\t +[0-9]+ +[A-Za-z_][A-Za-z0-9_@]*$/ { print dll, $3; next }
  dll != "" { print "?", $0 }' <<<"$headers")
[ -n "$imports" ] || fail "no imports found"
allowed=$(grep -v '^#' "$here/xp_imports.txt")
while read -r dll function; do
  case $dll in
    \?) fail "an import not by name: $function" ;;
    KERNEL32.DLL | USER32.DLL | MSVCRT.DLL)
      grep -qxF "$dll $function" <<<"$allowed" ||
        fail "imports $dll $function, not in xp_imports.txt (check that Windows XP has it)" ;;
    *) fail "imports $function from $dll" ;;
  esac
done <<<"$imports"
awk '$1 == "Entry" && $2 == "d" && $3 != "00000000" { found = 1 } END { exit !found }' \
  <<<"$headers" && fail "has delay-loaded imports"

resources=$(wrestool -l "$exe") || fail "wrestool cannot read $exe"
images=$(grep -c '^--type=3 ' <<<"$resources")
groups=$(grep -c '^--type=14 ' <<<"$resources")
others=$(grep -v '^--type=3 \|^--type=14 ' <<<"$resources")
[ "$groups" = 1 ] || fail "$groups icon groups, expected 1"
[ -z "$others" ] || fail "resources besides the icon (24 is a manifest, 16 a version record): $others"
if [ "$groups" = 1 ]; then
  listed=$(wrestool -x --raw --type=14 "$exe" | od -An -tu2 -j4 -N2 | tr -d ' ')
  [ "$listed" = "$images" ] || fail "the icon group lists $listed images; the file has $images"
fi

echo "$failures failure(s)"
[ "$failures" = 0 ]
