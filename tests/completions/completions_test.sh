#!/usr/bin/env bash
# The shell completions of the build, laid out as they are installed and
# found the way each shell finds them (bash-completion's loader and fish
# through XDG_DATA_DIRS, zsh through fpath), completing partial options:
# each one the tool's --help lists, and none it does not.
# A shell that is missing is skipped, saying so; with none, the test is
# skipped (77). Debian: bash-completion, zsh and fish, in the tests group of
# .ci/packages.
# Then the same with the completions generate.sh makes of a help whose words
# stand in their way.
# Usage: completions_test.sh path/to/plotter-setup COMPLETIONS_DIR path/to/generate.sh
set -u
tool=$(realpath "$1") built=$2 generate=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d -p "${PLOTTER_TEST_SCRATCH:-}")
trap 'rm -rf "$work"' EXIT
failures=0 shells=0
fail() { echo "FAIL [$case]: $*"; failures=$((failures + 1)); }

share=$work/share
mkdir -p "$work/bin" "$work/home" "$share/bash-completion/completions" \
  "$share/fish/vendor_completions.d" "$share/zsh/site-functions"
# lay_out TOOL DIR: the tool on the PATH, the completions of DIR where they
# are installed.
lay_out() {
  ln -sf "$1" "$work/bin/plotter-setup"
  cp "$2/plotter-setup.bash" "$share/bash-completion/completions/plotter-setup"
  cp "$2/plotter-setup.fish" "$share/fish/vendor_completions.d/"
  cp "$2/_plotter-setup" "$share/zsh/site-functions/"
}
lay_out "$tool" "$built"
# Nothing of the user's: a scratch home, the scratch data folder first.
in_scratch() {
  env PATH="$work/bin:$PATH" HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
    XDG_DATA_HOME="$work/home/.local/share" XDG_DATA_DIRS="$share:/usr/share" "$@"
}

# The matches of each shell for the last word of a command line, one a line.
bash_matches() {
  local loader=/usr/share/bash-completion/bash_completion
  # shellcheck disable=SC2016 # expanded by the inner bash
  in_scratch bash --norc --noprofile -c '
    if [ -r "$1" ]; then source "$1"; __load_completion plotter-setup
    else source "$2"; fi
    read -ra COMP_WORDS <<<"$3"
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    function=$(complete -p plotter-setup | sed -n "s/.* -F \([^ ]*\) .*/\1/p")
    "$function" plotter-setup "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}"' \
    bash "$loader" "$share/bash-completion/completions/plotter-setup" "$1"
}
# shellcheck disable=SC2016 # expanded by fish
fish_matches() { in_scratch fish -c 'complete -C $argv[1]' "$1" | cut -f 1; }
zsh_matches() { in_scratch timeout 30 zsh -f "$here/zsh_matches.zsh" "$share/zsh/site-functions" "$1"; }

# The options as the tool's help lists them.
mapfile -t options < <("$tool" --help | grep -oE '^(  -[[:alnum:]], |      )--[a-z][a-z-]*' |
                       grep -oE -- '--[a-z-]+$' | LC_ALL=C sort)
[ "${#options[@]}" -ge 6 ] || fail "only ${#options[@]} options in --help: ${options[*]}"

for shell in bash zsh fish; do
  if ! command -v "$shell" >/dev/null; then echo "skipped: no $shell"; continue; fi
  shells=$((shells + 1))
  while IFS='|' read -r line expected; do
    case="$shell: $line"
    got=$("${shell}_matches" "$line" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')
    [ "$got" = "$expected" ] || fail "offers '$got', not '$expected'"
  done <<CASES
plotter-setup --ch|--check
plotter-setup --d|--diff
plotter-setup --ve|--version
plotter-setup --yes --l|--list
plotter-setup --x|
CASES
  case="$shell: every option of --help"
  got=$("${shell}_matches" "plotter-setup --" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')
  [ "$got" = "${options[*]}" ] || fail "offers '$got', not '${options[*]}'"
done

if command -v fish >/dev/null; then
  case="fish: the help's words describe an option"
  in_scratch fish -c 'complete -C "plotter-setup --dif"' | grep -qxF -- \
    $'--diff\twith --check: show instead, as a unified diff, what a run would change in kelto.ini' ||
    fail "$(in_scratch fish -c 'complete -C "plotter-setup --dif"')"
fi
if command -v zsh >/dev/null; then
  case="zsh: nothing after --help"
  got=$(zsh_matches "plotter-setup --help --")
  [ -z "$got" ] || fail "offers '$got'"
fi

# A help in which a description goes on with an option's name, and whose
# words are quotes, brackets and a backslash to the shells.
cat >"$work/stand-in" <<'EOF'
#!/bin/sh
cat <<'HELP'
Usage: plotter-setup [OPTION]...

  -a, --alpha    the first,
                 --beta not included
      --beta     it's [one] a\b
  -h, --help     display this help and exit
HELP
EOF
chmod +x "$work/stand-in"
mkdir "$work/made"
case="generate.sh: a help in the way"
sh "$generate" "$work/stand-in" "$work/made" || fail "generate.sh failed"
lay_out "$work/stand-in" "$work/made"
for shell in bash zsh fish; do
  command -v "$shell" >/dev/null || continue
  case="$shell: the options of a help in the way"
  got=$("${shell}_matches" "plotter-setup --" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')
  [ "$got" = "--alpha --beta --help" ] || fail "offers '$got'"
done
if command -v fish >/dev/null; then
  case="fish: the words of a help in the way"
  got=$(in_scratch fish -c 'complete -C "plotter-setup --"')
  expected=$'--alpha\tthe first, --beta not included\n--beta\tit\'s [one] a\\b\n--help\tdisplay this help and exit'
  [ "$got" = "$expected" ] || fail "describes them as: $got"
fi
if command -v zsh >/dev/null; then
  case="zsh: the file of a help in the way"
  zsh -n "$work/made/_plotter-setup" || fail "zsh cannot read: $(cat "$work/made/_plotter-setup")"
  got=$(zsh_matches "plotter-setup --b")
  [ "$got" = "--beta" ] || fail "offers '$got'"
fi

[ "$shells" -gt 0 ] || { echo "skipped: no bash, zsh or fish"; exit 77; }
echo "$failures failure(s)"
[ "$failures" = 0 ]
