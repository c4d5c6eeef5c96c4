# The matches zsh's completion offers for the last word of a command line,
# one a line: an interactive zsh on a pseudo-terminal, with DIR first in its
# fpath, is typed the line and a Tab, and its compadd writes what it adds.
# Usage: zsh -f zsh_matches.zsh DIR 'COMMAND LINE'
dir=$1 line=$2
zmodload zsh/zpty || exit 77
out=$(mktemp) || exit 2
zpty shell zsh -f -i
# zle throws away what is typed before its prompt: each input waits for it.
prompt() { local seen; zpty -r shell seen '*<ready>*' }
zpty -w shell "PS1='<''ready>'; fpath=(${(q)dir} \$fpath); autoload -Uz compinit; compinit -u -D"
prompt
# compadd as the completion system calls it, writing the matches it adds;
# the calls that only fill an array (-O, -A, -D) add nothing.
zpty -w shell "compadd() {
  if (( \${@[(I)-[OAD]]} )); then builtin compadd \"\$@\"; return; fi
  local -a added; builtin compadd -A added \"\$@\"; print -rl -- \$added >>${(q)out}
}"
prompt
zpty -w -n shell "$line"$'\t\C-u'
zpty -w shell "print -r -- '<''end>' >>${(q)out}"
while ! grep -qx '<end>' $out; do sleep 0.05; done
zpty -d shell
grep -vx '<end>' $out
rm -f $out
