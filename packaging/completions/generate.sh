#!/bin/sh
# Writes the completions of bash, zsh and fish for the tool's options, as
# its --help lists them (the one list of the options and their words), into
# OUTPUT_DIR: plotter-setup.bash, _plotter-setup and plotter-setup.fish.
# Usage: generate.sh path/to/plotter-setup OUTPUT_DIR
set -eu
tool=$1 output=$2

help=$("$tool" --help)
# One line per option: its short letter (or nothing), its long name and its
# description, the help's lines of it joined, separated by the unit
# separator (a tab, white space to read, would run an empty field into the next).
options=$(printf '%s\n' "$help" | awk '
  function flush() { if (long != "") print short "\037" long "\037" text; short = long = text = "" }
  # An option starts at column 3 with its short form, or at column 7 with
  # its long one; a description goes on further in, where it may begin with
  # the name of another option.
  /^  -[A-Za-z0-9], --[a-z]/ || /^      --[a-z]/ {
    flush()
    line = $0
    sub(/^ +/, "", line)
    if (line ~ /^-[A-Za-z0-9], /) { short = substr(line, 2, 1); line = substr(line, 5) }
    match(line, /^--[a-z][a-z-]*/)
    long = substr(line, 3, RLENGTH - 2)
    text = substr(line, RLENGTH + 1)
    sub(/^ +/, "", text)
    next
  }
  long != "" && /^ +[^ ]/ { line = $0; sub(/^ +/, "", line); text = text " " line; next }
  { flush() }
  END { flush() }')
if [ -z "$options" ]; then
  echo "generate.sh: no option in the output of $tool --help" >&2
  exit 1
fi
sep=$(printf '\037')
banner="made from the output of plotter-setup --help by packaging/completions/generate.sh"

long_names=$(printf '%s\n' "$options" | cut -d "$sep" -f 2 | sed 's/^/--/' | tr '\n' ' ' | sed 's/ $//')
cat >"$output/plotter-setup.bash.new" <<EOF
# bash completion for plotter-setup, $banner.
# The tool takes options only.
_plotter_setup() {
  mapfile -t COMPREPLY < <(compgen -W '$long_names' -- "\${COMP_WORDS[COMP_CWORD]}")
}
complete -F _plotter_setup plotter-setup
EOF

# zsh: help and version end the command line, as the tool takes them.
{
  printf '#compdef plotter-setup\n# zsh completion for plotter-setup, %s.\n' "$banner"
  printf '_arguments -s -S'
  printf '%s\n' "$options" | while IFS=$sep read -r short long text; do
    text=$(printf '%s' "$text" | sed -e "s/'/'\\\\''/g" -e 's/\([][]\)/\\\1/g')
    exclusive=
    case $long in help | version) exclusive="'(- *)'" ;; esac
    if [ -n "$short" ]; then
      printf " \\\\\n  %s{-%s,--%s}'[%s]'" "$exclusive" "$short" "$long" "$text"
    else
      printf " \\\\\n  %s'--%s[%s]'" "$exclusive" "$long" "$text"
    fi
  done
  printf '\n'
} >"$output/_plotter-setup.new"

{
  printf '# fish completion for plotter-setup, %s.\n' "$banner"
  printf '# The tool takes options only.\ncomplete -c plotter-setup -f\n'
  printf '%s\n' "$options" | while IFS=$sep read -r short long text; do
    text=$(printf '%s' "$text" | sed -e 's/\\/\\\\/g' -e "s/'/\\\\'/g")
    printf 'complete -c plotter-setup%s -l %s -d '\''%s'\''\n' "${short:+ -s $short}" "$long" "$text"
  done
} >"$output/plotter-setup.fish.new"

for file in plotter-setup.bash _plotter-setup plotter-setup.fish; do
  mv "$output/$file.new" "$output/$file"
done
