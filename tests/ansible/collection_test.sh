#!/usr/bin/env bash
# The collection plotter.setup as an administrator uses it: built and
# installed into a scratch path, its module documented by ansible-doc, then
# a playbook over three local prefixes (no kelto.ini, configured, one
# setting changed by hand) under --check --diff, a real run and a second
# run; and a task that must fail with the tool's reason.
# The tool is the tree's own, with its --json.
# Skipped (77) without ansible-playbook (Debian: ansible-core, in the tests
# group of .ci/packages).
# Usage: collection_test.sh path/to/plotter-setup path/to/collection
set -u
for command in ansible-galaxy ansible-playbook ansible-doc; do
  command -v "$command" >/dev/null || { echo "skipped: no $command"; exit 77; }
done
tool=$(realpath "$1") collection=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
fresh=$here/../support/fresh_kelto.ini
work=$(mktemp -d -p "${PLOTTER_TEST_SCRATCH:-}")
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL [$case]: $*"; failures=$((failures + 1)); }

mkdir -p "$work/bin" "$work/ansible"
ln -s "$tool" "$work/bin/plotter-setup"

# ansible-* with the scratch collections path and nothing of the user's.
scratch_ansible() {
  PATH=$work/bin:$PATH HOME=$work ANSIBLE_HOME=$work/ansible ANSIBLE_LOCAL_TEMP=$work/ansible/tmp \
    ANSIBLE_REMOTE_TEMP=$work/ansible/remote-tmp \
    ANSIBLE_COLLECTIONS_PATH=$work/collections ANSIBLE_NOCOLOR=1 \
    ANSIBLE_PYTHON_INTERPRETER=/usr/bin/python3 "$@"
}

case=build-and-install
scratch_ansible ansible-galaxy collection build "$collection" --output-path "$work/dist" \
  >"$work/out" 2>&1 || fail "build: $(cat "$work/out")"
scratch_ansible ansible-galaxy collection install -p "$work/collections" "$work"/dist/*.tar.gz \
  >"$work/out" 2>&1 || fail "install: $(cat "$work/out")"

case=ansible-doc-renders-it
scratch_ansible ansible-doc plotter.setup.velorim415 >"$work/out" 2>&1 ||
  fail "ansible-doc: $(cat "$work/out")"
for part in 'OPTIONS' '= prefix' 'EXAMPLES:' 'RETURN VALUES:' 'check_mode'; do
  grep -qF -- "$part" "$work/out" || fail "no '$part' in: $(cat "$work/out")"
done

# The three prefixes, each with its system folder as a new Wine prefix has it.
ini() { echo "$work/$1/drive_c/windows/system/kelto.ini"; }
for name in no-file configured edited; do mkdir -p "$work/$name/drive_c/windows/system"; done
cp "$fresh" "$(ini configured)"
sed 's/^Port=3/Port=1/' "$fresh" >"$(ini edited)"

cat >"$work/playbook.yml" <<YAML
- hosts: localhost
  gather_facts: false
  tasks:
    - name: Configure the plotter application in each prefix
      plotter.setup.velorim415:
        prefix: "{{ item }}"
      loop: ["$work/no-file", "$work/configured", "$work/edited"]
YAML

# play [OPTION]...: one run of the playbook; it must succeed.
play() {
  scratch_ansible ansible-playbook -i localhost, -c local "$@" "$work/playbook.yml" \
    >"$work/out" 2>&1 || fail "ansible-playbook $*: exit $?: $(cat "$work/out")"
}
# items STATUS: how many items of the task ended so.
items() { grep -c "^$1: \[localhost\] => (item=" "$work/out"; }
# files: every file under the prefixes, with its bytes' checksum.
files() { (cd "$work" && find no-file configured edited -type f -exec md5sum {} + | sort); }

case=check-mode-with-diff
before=$(files)
play --check --diff
[ "$(items changed)" = 2 ] || fail "changed: $(items changed) of 3, not 2: $(cat "$work/out")"
[ "$(files)" = "$before" ] || fail "a file changed: $(diff <(echo "$before") <(files))"
# The profile's lines end in CR LF, as Windows writes them.
for line in '-Port=1' '+Port=3' '+[Plotter Settings]' '+OverCut=0'; do
  tr -d '\r' <"$work/out" | grep -qxF -- "$line" || fail "no diff line '$line' in: $(cat "$work/out")"
done

case=real-run
play
[ "$(items changed)" = 2 ] || fail "changed: $(items changed) of 3, not 2: $(cat "$work/out")"
for name in no-file configured edited; do
  cmp -s "$(ini "$name")" "$fresh" || fail "$name: kelto.ini is not the fresh profile"
done

case=second-run-with-diff
after=$(files)
play --diff
[ "$(items ok)" = 3 ] || fail "ok: $(items ok) of 3: $(cat "$work/out")"
[ "$(files)" = "$after" ] || fail "a file changed: $(diff <(echo "$after") <(files))"
! grep -q '^[-+]Port=' "$work/out" || fail "a diff where nothing changes: $(cat "$work/out")"

# The task fails, with the tool's reason, where the tool cannot tell or
# refuses to write; each is checked in check mode and in a real run.
sed -i 's/^Port=3/Port=1/' "$(ini edited)"
chmod a-w "$(ini edited)"
while IFS='|' read -r case prefix options reason; do
  cat >"$work/playbook.yml" <<YAML
- hosts: localhost
  gather_facts: false
  tasks:
    - plotter.setup.velorim415:
        prefix: "$prefix"
YAML
  scratch_ansible ansible-playbook -i localhost, -c local ${options:+"$options"} "$work/playbook.yml" \
    </dev/null >"$work/out" 2>&1 && fail "the playbook succeeded: $(cat "$work/out")"
  grep -q '^fatal: \[localhost\]: FAILED!' "$work/out" || fail "the task did not fail: $(cat "$work/out")"
  grep -qF -- "$reason" "$work/out" || fail "no '$reason' in: $(cat "$work/out")"
done <<CASES
no-prefix-check-mode|$work/none|--check|no Wine prefix at '$work/none'
no-prefix-real-run|$work/none||no Wine prefix at '$work/none'
read-only-file-real-run|$work/edited||the file is read-only
CASES
echo "$failures failure(s)"
[ "$failures" = 0 ]
