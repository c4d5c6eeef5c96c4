#!/usr/bin/env python3
"""A stand-in for `plotter-setup --check --json` made of the tool's --check lines, for a
tool that has no --json yet; every other command line goes to the tool unchanged.
Usage: json_stand_in.py path/to/plotter-setup [OPTION]..."""
import json
import os
import re
import subprocess
import sys

tool, args = sys.argv[1], sys.argv[2:]
if sorted(args) != ["--check", "--json"]:
    os.execv(tool, [tool] + args)

run = subprocess.run([tool, "--check"], capture_output=True, text=True)
prefix = os.path.abspath(os.environ.get("WINEPREFIX") or os.path.expanduser("~/.wine"))
entry = {"prefix": prefix, "file": None, "state": "cannot-tell", "reason": None,
         "differences": []}
lines = run.stdout.splitlines()
if run.returncode == 2 or not lines:
    entry["reason"] = re.sub(r"^plotter-setup: ", "", run.stderr.strip()) or "no answer"
else:
    for line in lines[:-1]:
        found = re.fullmatch(r'"(.+?)" (?:reads "(.*)"|is missing); a run writes "(.*)"', line)
        if found:
            entry["differences"].append(
                {"key": found[1], "reads": found[2], "writes": found[3]})
    file, verdict = re.fullmatch(r"(.*): ((?:not )?configured.*)", lines[-1]).groups()
    entry["file"] = file
    entry["state"] = ("configured" if verdict.startswith("configured") else
                      "no-file" if verdict.endswith("no such file") else "not-configured")
json.dump({"version": 1, "prefixes": [entry]}, sys.stdout)
sys.exit(run.returncode)
