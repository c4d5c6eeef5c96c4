#!/usr/bin/env bash
# The README's Ansible task run for real against localhost: a first run
# reports changed, a second ok, one after a hand edit changed again, and
# one after the Windows program has written the file under Wine ok.
# Skipped (77) without ansible-playbook (Debian: ansible-core, in the tests
# group of .ci/packages).
# Usage: ansible_idiom_posix.sh path/to/plotter-setup
set -u
command -v ansible-playbook >/dev/null || { echo "skipped: no ansible-playbook"; exit 77; }
tool=$(realpath "$1")
work=$(mktemp -d -p "${PLOTTER_TEST_SCRATCH:-}")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL [$case]: $*"; failures=$((failures + 1)); }

# The task as the README gives it, with the user's own prefix: become is
# left out, the test running as the prefix's owner already.
prefix=$work/prefix
mkdir -p "$prefix/drive_c/windows/system" "$work/bin" "$work/ansible"
ln -s "$tool" "$work/bin/plotter-setup"
cat >"$work/playbook.yml" <<YAML
- hosts: localhost
  connection: local
  gather_facts: false
  tasks:
    - name: Configure the plotter application in the shop's Wine prefix
      ansible.builtin.shell: plotter-setup --check || plotter-setup --yes
      environment:
        WINEPREFIX: $prefix
      register: plotter
      changed_when: "'Settings applied' in plotter.stdout"
YAML

# play EXPECTED: one run of the playbook, whose recap must say EXPECTED.
play() {
  PATH=$work/bin:$PATH HOME=$work ANSIBLE_HOME=$work/ansible ANSIBLE_LOCAL_TEMP=$work/ansible/tmp \
    ANSIBLE_REMOTE_TEMP=$work/ansible/remote-tmp \
    ANSIBLE_NOCOLOR=1 ANSIBLE_PYTHON_INTERPRETER=/usr/bin/python3 \
    ansible-playbook -i localhost, "$work/playbook.yml" >"$work/out" 2>&1
  local status=$?
  [ "$status" = 0 ] || fail "ansible-playbook exit $status: $(cat "$work/out")"
  grep -Eq "localhost +: ok=1 +$1 +unreachable=0 +failed=0" "$work/out" ||
    fail "recap is not $1: $(grep -A2 'PLAY RECAP' "$work/out")"
}

case=first-run-changed
play changed=1
cmp -s "$prefix/drive_c/windows/system/kelto.ini" "$(dirname "$0")/../support/fresh_kelto.ini" ||
  fail "kelto.ini is not the fresh profile"
case=second-run-ok
play changed=0
case=after-a-hand-edit-changed
sed -i 's/^Port=3/Port=1/' "$prefix/drive_c/windows/system/kelto.ini"
play changed=1
case=then-ok-again
play changed=0
case=after-the-windows-program-under-wine-ok  # its file reads as configured
cp "$(dirname "$0")/../support/wine_written_kelto.ini" "$prefix/drive_c/windows/system/kelto.ini"
play changed=0

echo "$failures failure(s)"
[ "$failures" = 0 ]
