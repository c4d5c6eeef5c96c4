#!/usr/bin/python
# Copyright (c) the plotter-setup authors. MIT License (see LICENSE).
# The module asks the installed plotter-setup what a run would change and
# lets it make the change: the tool alone knows how the application reads
# kelto.ini and how to write it durably, so nothing here touches the file.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: velorim415
short_description: Configure the plotter application in a Wine prefix for the Velorim-415
description:
  - Writes the settings of the Velorim-415 plotter into the profile file C(kelto.ini) of the
    plotter application in one Wine prefix, by running the C(plotter-setup) tool installed on
    the managed host.
  - Asks the tool first (C(plotter-setup --check --json)) and runs it (C(plotter-setup --yes))
    only when the application would not read every setting as a run leaves it, so the task
    reports C(changed) only when a byte of the file changes.
  - The prefix reaches the tool as C(WINEPREFIX) in its environment; no shell is involved.
  - Run it as the user who owns the prefix (C(become_user)); the tool refuses another user's
    prefix.
version_added: 1.0.0
author:
  - plotter-setup developers
requirements:
  - C(plotter-setup) with C(--json) on the managed host
options:
  prefix:
    description:
      - The Wine prefix in which the plotter application runs, as C(WINEPREFIX) names it.
    type: path
    required: true
  tool:
    description:
      - The C(plotter-setup) program to run.
      - By default the one found on the C(PATH) of the managed host.
    type: path
attributes:
  check_mode:
    support: full
    description: Asks the tool and changes nothing.
  diff_mode:
    support: full
    description: Shows what a run would change in C(kelto.ini) as a unified diff.
notes:
  - A prefix whose file the tool cannot judge (not a Wine prefix, another user's, an unreadable
    C(kelto.ini)) fails the task with the tool's reason; so does a write the tool refuses.
  - The tool's manual page, C(man plotter-setup), tells its exit statuses and the JSON it prints.
"""

EXAMPLES = r"""
- name: Configure the plotter application in the shop's Wine prefix
  plotter.setup.velorim415:
    prefix: /home/shop/.wine
  become: true
  become_user: shop

- name: The same with a tool outside the PATH
  plotter.setup.velorim415:
    prefix: /srv/wine/shop1
    tool: /opt/plotter-setup/bin/plotter-setup
"""

RETURN = r"""
prefix:
  description: The Wine prefix, as given.
  returned: always
  type: str
  sample: /home/shop/.wine
file:
  description: The C(kelto.ini) the application reads, where the tool found or would create it.
  returned: when the tool could tell
  type: str
  sample: /home/shop/.wine/drive_c/windows/system/kelto.ini
state:
  description:
    - What the tool found before the task, one of C(configured), C(not-configured), C(no-file).
  returned: when the tool could tell
  type: str
  sample: not-configured
differences:
  description: The settings the application would read otherwise than a run leaves them.
  returned: when the tool could tell
  type: list
  elements: dict
  contains:
    key:
      description: The setting's name.
      type: str
      sample: Port
    reads:
      description: What the application reads now; null when the setting is missing.
      type: str
      sample: "1"
    writes:
      description: What a run writes.
      type: str
      sample: "3"
"""

import json

from ansible.module_utils.basic import AnsibleModule

# The JSON layout the module reads; a later one says so in its version.
JSON_VERSION = 1
NEEDS_A_RUN = ("not-configured", "no-file")


def run_tool(module, tool, prefix, args):
    """Runs the tool with the prefix in its environment: (status, stdout, stderr)."""
    return module.run_command([tool] + args, environ_update={"WINEPREFIX": prefix},
                              check_rc=False)


def first_line(text):
    """The first line of a message that has one, else the empty string."""
    lines = text.strip().splitlines()
    return lines[0] if lines else ""


def checked_entry(module, tool, prefix):
    """The tool's verdict on the prefix, as its --check --json gives it; fails the task
    when the tool cannot tell, with the tool's own reason."""
    status, out, err = run_tool(module, tool, prefix, ["--check", "--json"])
    try:
        document = json.loads(out)
    except ValueError:
        # Exit 2 with nothing on stdout is a refusal before any reading: the
        # reason is on stderr. Anything else is a tool without --json.
        if status == 2 and err.strip():
            module.fail_json(msg=first_line(err), prefix=prefix, rc=status, stderr=err)
        module.fail_json(msg="%s --check --json printed no JSON; it needs a plotter-setup "
                             "that has --json" % tool, prefix=prefix, rc=status, stdout=out, stderr=err)
    version = document.get("version") if isinstance(document, dict) else None
    if version != JSON_VERSION or len(document.get("prefixes") or []) != 1:
        module.fail_json(msg="%s --check --json printed a document of version %r, which this "
                             "module does not read; update the collection" % (tool, version),
                         prefix=prefix, rc=status, stdout=out)
    entry = document["prefixes"][0]
    state = entry.get("state")
    if status != 2 and (state == "configured" or state in NEEDS_A_RUN):
        return entry
    reason = entry.get("reason") or first_line(err) or "the tool exited %d" % status
    module.fail_json(msg="cannot tell whether %s is configured: %s" % (prefix, reason),
                     prefix=prefix, file=entry.get("file"), state=state, rc=status, stderr=err)


def main():
    module = AnsibleModule(
        argument_spec=dict(
            prefix=dict(type="path", required=True),
            tool=dict(type="path"),
        ),
        supports_check_mode=True,
    )
    prefix = module.params["prefix"]
    tool = module.params["tool"] or module.get_bin_path("plotter-setup", required=True)

    entry = checked_entry(module, tool, prefix)
    changed = entry["state"] in NEEDS_A_RUN
    result = dict(changed=changed, prefix=prefix, file=entry.get("file"), state=entry["state"],
                  differences=entry.get("differences") or [])

    if changed and module._diff:
        status, out, err = run_tool(module, tool, prefix, ["--check", "--diff"])
        if status != 1:
            module.fail_json(msg="%s --check --diff: %s" % (
                tool, first_line(err) or "exit %d, where a change was expected" % status),
                rc=status, stderr=err, **result)
        result["diff"] = dict(prepared=out)

    if changed and not module.check_mode:
        status, out, err = run_tool(module, tool, prefix, ["--yes"])
        if status != 0:
            module.fail_json(msg=first_line(err) or "%s --yes exited %d" % (tool, status),
                             rc=status, stdout=out, stderr=err, **result)

    module.exit_json(**result)


if __name__ == "__main__":
    main()
