"""Boots the virtual board for system tests: a fresh flash image in a temporary
folder, the console on a pseudo-terminal, and helpers that assert on the exact bytes
the console shows (CR LF included)."""

import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import weakref
import time

import pexpect
import pexpect.fdpexpect

ERASE_LINE = b"\x1b[2K\x1b[0G"
# The status bar: a terminal set-window-title sequence (terminals show it in their
# title bar, not in the text).
TITLE_RE = re.compile(rb"\x1b\]0;[^\x1b]*\x1b\\")


def strip_titles(data):
    """The console text without status-bar titles; a title not yet complete at the
    end is held back (None is returned while one is open)."""
    visible = TITLE_RE.sub(b"", data)
    if b"\x1b]0;" in visible:
        return None
    return visible


class Board:
    # expect_exactly and expect_bytes leave status-bar titles out unless this is set.
    keep_titles = False

    def __init__(self, exe, clock_scale=10, timeout=10, extra_args=(), control=False):
        self.dir = tempfile.mkdtemp(prefix="ombrix-system-")
        weakref.finalize(self, shutil.rmtree, self.dir, True)  # also when a test fails
        self.flash = os.path.join(self.dir, "flash.img")
        self.log = os.path.join(self.dir, "flash.log")
        self.timeout = timeout
        # With `control`, the world's control socket (pin levels and the trace).
        self.control_path = os.path.join(self.dir, "control") if control else None
        control_args = ["--control", self.control_path] if control else []
        self.start(exe, clock_scale, [*control_args, *extra_args])

    def start(self, exe, clock_scale, extra_args):
        """Starts the board on self.flash and connects to its console pseudo-terminal."""
        args = [exe, "--console", "pty", "--flash", self.flash, "--clock-scale", str(clock_scale), *extra_args]
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        line = self.proc.stdout.readline().decode()
        m = re.match(r"ombrix: console on (\S+)$", line.strip())
        if not m:
            raise AssertionError("no console path from the board: %r" % line)
        self.pty_path = m.group(1)
        self.console = None
        self.connect()

    def connect(self):
        fd = os.open(self.pty_path, os.O_RDWR | os.O_NOCTTY)
        self.console = pexpect.fdpexpect.fdspawn(fd, timeout=self.timeout)

    def disconnect(self):
        self.console.close()
        self.console = None

    def expect_bytes(self, expected):
        """Reads until `expected` arrives; returns what came before it (status-bar
        titles aside, unless keep_titles is set)."""
        self.console.expect_exact(expected)
        before = self.console.before
        return before if self.keep_titles else TITLE_RE.sub(b"", before)

    def expect_exactly(self, expected):
        """The next bytes on the console are exactly `expected` (status-bar titles
        aside, unless keep_titles is set)."""
        got = b""
        shown = b""
        deadline = time.monotonic() + self.timeout
        while len(shown) < len(expected) and time.monotonic() < deadline:
            try:
                got += self.console.read_nonblocking(max(1, len(expected) - len(shown)), timeout=0.2)
            except pexpect.TIMEOUT:
                pass
            visible = got if self.keep_titles else strip_titles(got)
            if visible is not None:
                shown = visible
        if shown != expected:
            raise AssertionError("console showed\n  %r\nexpected\n  %r" % (got, expected))

    def expect_quiet(self, seconds=0.3):
        extra = b""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            try:
                extra += self.console.read_nonblocking(4096, timeout=max(0.01, deadline - time.monotonic()))
            except pexpect.TIMEOUT:
                break
        visible = extra if self.keep_titles else (strip_titles(extra) or b"")
        if visible:
            raise AssertionError("unexpected console output %r" % extra)

    def send(self, data):
        self.console.send(data)

    def control(self, line):
        """One command on the control socket; its answer lines (without the final
        "." of a trace)."""
        with socket.socket(socket.AF_UNIX) as s:
            s.connect(self.control_path)
            f = s.makefile("rw")
            f.write(line + "\n")
            f.flush()
            first = f.readline().rstrip("\n")
            if not line.startswith("trace") or line == "trace clear":
                return [first]
            lines = []
            while first != ".":
                lines.append(first)
                first = f.readline().rstrip("\n")
            return lines

    def pin_trace(self, pin):
        """[(microseconds, level)] of every change of a GPIO line, from the trace."""
        out = []
        for text in self.control("trace"):
            t, what = text.split(" ", 1)
            parts = what.split()
            if len(parts) == 3 and parts[0] == "gpio" and parts[1] == pin:
                out.append((int(t), int(parts[2])))
        return out

    def kernel_log(self):
        with open(self.log, "rb") as f:
            return f.read().decode(errors="replace")

    def alive(self):
        return self.proc.poll() is None

    def stop(self):
        """SIGTERM; returns the exit status."""
        if self.console is not None:
            self.disconnect()
        if self.alive():
            self.proc.send_signal(signal.SIGTERM)
        try:
            return self.proc.wait(self.timeout)
        finally:
            self.proc.stdout.close()
            self.proc.stderr.close()
            shutil.rmtree(self.dir, ignore_errors=True)


def board_exe():
    if len(sys.argv) < 2:
        sys.exit("usage: %s path/to/ombrix" % sys.argv[0])
    return os.path.abspath(sys.argv[1])


def run_tests(tests):
    """Runs each test function with the board program's path; non-zero exit on failure."""
    exe = board_exe()
    failed = 0
    for test in tests:
        try:
            test(exe)
            print("ok   %s" % test.__name__)
        except Exception as e:  # report every failure, then fail the whole program
            failed += 1
            print("FAIL %s: %s" % (test.__name__, e))
    sys.exit(1 if failed else 0)
