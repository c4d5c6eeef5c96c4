#!/usr/bin/env python3
"""The Linux tool writing kelto.ini while the plotter application writes it.

The application writes through Wine's WritePrivateProfileStringA, which takes
no lock and rewrites the whole file in place (truncate, then one write per
section) on every call, from a copy it keeps and reloads only when the file's
modification time has changed since it last looked.
rival_writer.exe is such a writer. Each trial lays out a prefix whose
kelto.ini holds [Other], [Plotter Settings], [Rival] and [Tail], starts the
rival writing [Rival] in a loop, and once its first write is done runs
`plotter-setup --yes` on the same file; for each case of the table
{ANSI with CRLF, UTF-16LE with its mark} x {replaced, edited in place (a
second hard link)}, at several points of the tool's run.

The oracle. The tool promises that "Settings applied" (exit 0) means the file
held every setting when it said so. A lockless writer can undo that a moment
later without the tool being at fault, so the file must be judged as it was
when the tool exited, and neither obvious moment gives that: after the rival
has ended, its call under way when the tool exited may have rewritten the
file from a copy older than the tool's last write; and a rival stopped at
the tool's exit may be stopped between its truncate and its last section.
So the trial makes the end of the tool's run the tool's alone. The tool is
preloaded with pause_at_sync, which stops it (SIGSTOP) right after its Nth
sync; the trial then raises the rival's stop file, waits until the rival has
finished its last call and ended (Wine's copy ends with it), and only then
lets the tool go on. Everything the rival did (torn reads, truncations,
stale rewrites) happened before the tool resumed, where the tool can still
see it; after that nobody else writes, so the file after the tool exits is
the file it exited on. The pause points move that boundary from the tool's
first writes to its last. Hence, judged exactly:
  - [Other] and [Tail], which neither writer touches, are there byte for
    byte (each writer keeps the rest of the file);
  - the encoding is kept: an ANSI file has no NUL byte; a UTF-16LE file
    still starts with its mark, has whole code units and no NUL character;
  - an in-place case's two names still share one file;
  - exit 0 implies every setting is there (as fresh_kelto.ini has it, the
    value read as the application reads it, blanks trimmed) and
    `--check` says configured; exit 1 (the rival won, the tool refused) is
    an honest answer, even before the pause; anything else fails.
The rival's own keys are not judged: it may lose them to the tool, as it
may lose them to any other writer.

Usage: rival_writer_wine.py PLOTTER_SETUP PAUSE_AT_SYNC_SO RIVAL_EXE
                            WINE_RUN WINE_PREFIX [ROUNDS [CASE]]
  ROUNDS: how many times each case runs at each pause point (default 3);
  CASE: only the cases whose name contains it (e.g. ansi/replaced).
The prefixes lie in $PLOTTER_TEST_SCRATCH (default: the temporary folder);
those of failed trials are kept, and the last line names their folder.
Exit status: 0 every trial held, 1 one failed, 77 skipped (the native build
is missing).
"""
import collections
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

OTHER = "[Other]\r\nColour=Blue\r\n; set by hand\r\nUnits=mm\r\n"
TAIL = "[Tail]\r\n" + "".join(f"File{i}=C:\\Drawings\\plan-{i}.plt\r\n" for i in range(1, 41))
OLD_FILE = (OTHER + "[Plotter Settings]\r\nDefault Plotter=Another Plotter\r\nPort=1\r\n"
            "Baud Rate=12\r\n[Rival]\r\nValue0=none\r\n" + TAIL)

ENCODINGS = {
    "ansi": lambda text: text.encode("ascii"),
    "utf16": lambda text: b"\xff\xfe" + text.encode("utf-16-le"),
}
# Where the tool is held, by landing: each of its 21 writes syncs a replacing
# copy and its folder (42 syncs), or an edit's undo record and the file,
# with the journal's name once (43): the points run from its first writes to
# its last.
PAUSE_POINTS = {"replaced": (2, 8, 14, 20, 30, 40), "in-place": (2, 8, 14, 20, 30, 40)}
RIVAL_WRITES = 20000  # a cap: the stop file ends it within milliseconds
STARTUP_SECONDS = 90  # the first Wine start in a new build makes the prefix


def skip(reason):
    print(f"skipped: {reason}")
    sys.exit(77)


def on_z(path):
    """A Linux path as the test prefix's Windows programs name it."""
    return "Z:" + path.replace("/", "\\")


def expected_settings():
    """The 21 settings as a fresh file has them: [(key, value)]."""
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "..", "support", "fresh_kelto.ini"), "rb") as fresh:
        lines = fresh.read().decode("ascii").split("\r\n")
    return [tuple(line.split("=", 1)) for line in lines[1:] if "=" in line]


def section(text, name):
    """The section's header and lines, up to the next header, or None."""
    lines = text.splitlines(keepends=True)
    for start, line in enumerate(lines):
        if line.rstrip("\r\n").strip().lower() == f"[{name.lower()}]":
            end = start + 1
            while end < len(lines) and not lines[end].lstrip().startswith("["):
                end += 1
            return "".join(lines[start:end])
    return None


def shown(text, limit=160):
    """`text` quoted, its control characters escaped, cut short when long."""
    text = repr(text)
    return text if len(text) <= limit else text[:limit] + "..."


def decode(data, encoding, problems):
    """The file's text, noting on `problems` what broke its encoding."""
    if encoding == "ansi":
        if b"\0" in data:
            where = [i for i, byte in enumerate(data) if byte == 0]
            problems.append(f"{len(where)} NUL bytes, the first at offset {where[0]} of "
                            f"{len(data)}")
        if data.startswith(b"\xff\xfe"):
            problems.append("an ANSI file now starts with a UTF-16LE mark")
        return data.replace(b"\0", b"").decode("latin-1")
    if not data.startswith(b"\xff\xfe"):
        problems.append(f"the UTF-16LE mark is lost: the file starts with {shown(data[:16])}")
        return data.decode("latin-1")
    body = data[2:]
    if len(body) % 2:
        problems.append(f"half a UTF-16 code unit: {len(data)} bytes")
        body = body[:-1]
    text = body.decode("utf-16-le", errors="replace")
    if "\0" in text:
        problems.append(f"{text.count(chr(0))} NUL characters, the first at character "
                        f"{text.index(chr(0))} of {len(text)}")
    if "\ufffd" in text:
        problems.append("code units that are not UTF-16")
    return text.replace("\0", "")


def missing_settings(text):
    """What the application would not read as a run leaves it, one line each."""
    found = {}
    settings = section(text, "Plotter Settings")
    for line in (settings or "").splitlines()[1:]:
        if "=" in line:
            key, value = line.split("=", 1)
            found.setdefault(key.strip(), value.strip())
    lines = []
    for key, value in expected_settings():
        if key not in found:
            lines.append(f"{key!r} is missing")
        elif found[key] != value.strip():
            lines.append(f"{key!r} reads {found[key]!r}, a run writes {value!r}")
    return lines


class Trial:
    def __init__(self, work, args, encoding, landing, pause_at, number):
        self.args = args
        self.encoding = encoding
        self.landing = landing
        self.pause_at = pause_at
        self.name = f"{encoding}/{landing} pause@{pause_at} #{number}"
        self.prefix = os.path.join(work, f"{encoding}-{landing}-{pause_at}-{number}")
        folder = os.path.join(self.prefix, "drive_c", "windows", "system")
        os.makedirs(folder)
        os.makedirs(os.path.join(self.prefix, "drive_c", "windows", "system32"))
        self.file = os.path.join(folder, "kelto.ini")
        with open(self.file, "wb") as out:
            out.write(ENCODINGS[encoding](OLD_FILE))
        self.second_name = os.path.join(self.prefix, "second-name.ini")
        if landing == "in-place":
            os.link(self.file, self.second_name)
        self.stop = os.path.join(self.prefix, "stop")
        self.rival = None
        self.tool = None

    def summary(self):
        """How the two writers ended, in a line."""
        said = getattr(self, "tool_said", "").splitlines()
        return (f"tool exit {self.tool.returncode if self.tool else '-'}"
                f" ({shown(said[0], 150) if said else ''}), rival wrote "
                f"{getattr(self, 'rival_writes', '?')}")

    def run(self):
        """Runs the two writers; returns the list of what went wrong."""
        try:
            return self._run()
        finally:
            for process in (self.rival, self.tool):
                if process and process.returncode is None:
                    process.kill()
                    process.wait()

    def _run(self):
        tool, shim, rival, wine_run, wine_prefix = self.args
        self.rival = subprocess.Popen(
            [wine_run, wine_prefix, rival, on_z(self.file), "Rival", str(RIVAL_WRITES),
             on_z(self.stop)],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            bufsize=0)  # unbuffered: its last line must stay for communicate()
        ready, _, _ = select.select([self.rival.stdout], [], [], STARTUP_SECONDS)
        started = self.rival.stdout.readline() if ready else b""
        if started.rstrip() != b"started":
            self.rival.kill()
            _, err = self.rival.communicate()
            return [f"the rival did not start: {shown(started)} {shown(err.decode())}"]

        # A sanitizers' build of the tool would refuse a library preloaded before its run-time.
        environment = dict(os.environ, WINEPREFIX=self.prefix, LD_PRELOAD=shim,
                           PLOTTER_PAUSE_AT_SYNC=str(self.pause_at),
                           ASAN_OPTIONS="verify_asan_link_order=0")
        self.tool = subprocess.Popen([tool, "--yes"], env=environment, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        _, status = os.waitpid(self.tool.pid, os.WUNTRACED)
        paused = os.WIFSTOPPED(status)
        if not paused:
            self.tool.returncode = os.waitstatus_to_exitcode(status)
        with open(self.stop, "w"):
            pass
        try:
            rival_out, rival_err = self.rival.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            return ["the rival did not stop within 30 s of its stop file"]
        if paused:
            os.kill(self.tool.pid, signal.SIGCONT)
        try:
            tool_out, tool_err = self.tool.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            return ["the tool did not end within 60 s"]
        self.rival_writes = rival_out.decode().strip().rsplit(" ", 1)[-1]
        said = tool_out if self.tool.returncode == 0 else tool_err
        self.tool_said = said.decode(errors="replace").strip().replace(self.file, "kelto.ini")

        problems = []
        if self.rival.returncode != 0:
            problems.append(f"the rival failed ({self.rival.returncode}): "
                            f"{shown(rival_err.decode())}")
        if not paused and self.tool.returncode == 0:
            problems.append(f"the tool applied its settings before its sync {self.pause_at}, "
                            "fewer than its writes make: the rival wrote to the end, so the "
                            "trial cannot tell whether they were there when it said so")
        problems += self.judge()
        return problems

    def judge(self):
        problems = []
        with open(self.file, "rb") as current:
            data = current.read()
        text = decode(data, self.encoding, problems)
        for name, expected in (("Other", OTHER), ("Tail", TAIL)):
            found = section(text, name)
            if found is None:
                headers = [line.strip() for line in text.splitlines() if line.startswith("[")]
                problems.append(f"[{name}] is lost: the file's {len(data)} bytes hold "
                                + (", ".join(headers) or "no section"))
            elif found != expected:
                was = collections.Counter(expected.splitlines(True))
                now = collections.Counter(found.splitlines(True))
                lost = "".join((was - now).elements())
                added = "".join((now - was).elements())
                problems.append(f"[{name}] changed: lines lost {shown(lost)}, lines new or "
                                f"repeated {shown(added)}"
                                + ("" if lost or added else ", lines in another order"))
        if self.landing == "in-place" and not os.path.samefile(self.file, self.second_name):
            problems.append("the file was replaced: its second name keeps the old one")
        code = self.tool.returncode
        if code == 0:
            missing = missing_settings(text)
            check = subprocess.run([self.args[0], "--check"], capture_output=True,
                                   env=dict(os.environ, WINEPREFIX=self.prefix))
            if missing or check.returncode != 0:
                problems.append(f"the tool said {shown(self.tool_said)} (exit 0), but "
                                f"{len(missing)} of 21 settings are not there: "
                                + "; ".join(missing) + "; --check says: "
                                + check.stdout.decode(errors="replace").strip().replace("\n", "; "))
        elif code != 1:
            problems.append(f"the tool exited {code}: {shown(self.tool_said)}")
        return problems


def main(argv):
    if len(argv) < 6 or len(argv) > 8:
        print("usage: " + __doc__.split("Usage: ")[1].split("The prefixes")[0].strip(),
              file=sys.stderr)
        return 2
    args = [os.path.abspath(path) for path in argv[1:6]]
    rounds = int(argv[6]) if len(argv) > 6 else 3
    only = argv[7] if len(argv) > 7 else ""
    for path in args[:2]:
        if not os.path.exists(path):
            skip(f"{path} is missing: build the native preset first (make test does)")

    failures = 0
    trials = 0
    applied = 0
    began = time.monotonic()
    scratch = os.environ.get("PLOTTER_TEST_SCRATCH") or None
    work = tempfile.mkdtemp(prefix="rival-writer-", dir=scratch)
    for encoding in ENCODINGS:
        for landing in ("replaced", "in-place"):
            if only not in f"{encoding}/{landing}":
                continue
            for number in range(1, rounds + 1):
                for pause_at in PAUSE_POINTS[landing]:
                    trial = Trial(work, args, encoding, landing, pause_at, number)
                    problems = trial.run()
                    trials += 1
                    applied += trial.tool is not None and trial.tool.returncode == 0
                    print(f"{'FAIL' if problems else 'ok  '} {trial.name}: {trial.summary()}")
                    for problem in problems:
                        print(f"  - {problem}")
                    failures += bool(problems)
                    if not problems:
                        shutil.rmtree(trial.prefix)
    print(f"{trials - failures} of {trials} trials held ({applied} applied, "
          f"{trials - applied} refused or failed), {time.monotonic() - began:.1f} s")
    if failures:
        print(f"The failed trials' prefixes are kept in {work}")
    else:
        shutil.rmtree(work)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
