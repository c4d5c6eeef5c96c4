#!/usr/bin/env python3
"""Runs a command on a pseudo-terminal, as a user at a terminal runs it.

Usage: pty_run.py [--wait TEXT] INPUT COMMAND [ARG...]

The terminal is the command's controlling terminal and its standard input,
output and error (a shell in COMMAND can redirect them). INPUT, with
backslash escapes (\\n, \\x03 for Ctrl-C), is typed at once, or once TEXT has
appeared on the terminal. What the terminal showed goes to standard output,
its CR LF as LF. Exits with the command's exit status, 128+N when signal N
ended it, as a shell reports it; 124 when TEXT did not appear in time.
"""
import codecs
import os
import pty
import select
import signal
import sys
import time

TIMEOUT_SECONDS = 30


def type_into(master, typed):
    try:
        os.write(master, typed)
    except OSError:  # the command has ended and closed the terminal
        pass


def main():
    args = sys.argv[1:]
    wait_for = None
    if args[:1] == ["--wait"]:
        wait_for, args = args[1].encode(), args[2:]
    typed = codecs.decode(args[0], "unicode_escape").encode("latin-1")
    command = args[1:]

    pid, master = pty.fork()
    if pid == 0:
        try:
            os.execvp(command[0], command)
        finally:
            os._exit(127)

    shown = b""
    deadline = time.monotonic() + TIMEOUT_SECONDS
    if wait_for is None:
        type_into(master, typed)
        typed = None
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            sys.stdout.write(shown.decode("latin-1"))
            sys.stderr.write("pty_run: timed out\n")
            sys.exit(124)
        readable, _, _ = select.select([master], [], [], left)
        if not readable:
            continue
        try:
            chunk = os.read(master, 4096)
        except OSError:  # EIO: every holder of the terminal has closed it
            chunk = b""
        if not chunk:
            break
        shown += chunk
        if typed is not None and wait_for in shown:
            type_into(master, typed)
            typed = None
    _, status = os.waitpid(pid, 0)
    sys.stdout.write(shown.replace(b"\r\n", b"\n").decode("latin-1"))
    if typed is not None:
        sys.stderr.write("pty_run: %r never appeared\n" % wait_for)
        sys.exit(124)
    if os.WIFSIGNALED(status):
        sys.exit(128 + os.WTERMSIG(status))
    sys.exit(os.WEXITSTATUS(status))


if __name__ == "__main__":
    main()
