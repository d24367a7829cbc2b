"""A Python program on `ombrix run` in a simulated world: a device file, the control
socket, the program's output line by line, and the world's trace."""

import os
import re
import socket
import subprocess
import tempfile
import time


class World:
    def __init__(self, exe, devices, program, timeout=10, setup=None, volume=False, extra_args=()):
        """`setup(folder)` prepares files (card images) before the board starts; with
        `volume`, the folder's "vol" (holding "sd") is the program's "/"."""
        self.dir = tempfile.TemporaryDirectory()
        if setup is not None:
            setup(self.dir.name)
        extra = []
        if volume:
            os.makedirs(os.path.join(self.dir.name, "vol", "sd"))
            extra = ["--volume", os.path.join(self.dir.name, "vol")]
        extra += [a.replace("$DIR", self.dir.name) for a in extra_args]
        self.timeout = timeout
        self.control_path = os.path.join(self.dir.name, "control")
        devices_path = os.path.join(self.dir.name, "devices.toml")
        with open(devices_path, "w") as f:
            f.write(devices.replace("$DIR", self.dir.name))
        program_path = os.path.join(self.dir.name, "program.py")
        with open(program_path, "w") as f:
            f.write(program)
        self.proc = subprocess.Popen([exe, "run", "--devices", devices_path, "--control", self.control_path]
                                     + extra + [program_path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
        self.sock = self.sock_file = None
        deadline = time.monotonic() + timeout
        while self.sock is None:
            s = socket.socket(socket.AF_UNIX)
            try:
                s.connect(self.control_path)
                self.sock = s
            except OSError:
                s.close()
                if self.proc.poll() is not None:
                    # A program that needs nothing from the control socket may end
                    # before it is reached; one that failed says why.
                    if self.proc.returncode != 0:
                        raise AssertionError("no control socket: %r" % (self.proc.stderr.read(),))
                    break
                if time.monotonic() > deadline:
                    raise AssertionError("no control socket after %s s" % timeout)
                time.sleep(0.02)
        if self.sock is not None:
            self.sock_file = self.sock.makefile("rw")

    def _control_file(self):
        assert self.sock_file is not None, "the program ended before its control socket was reached"
        return self.sock_file

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def control(self, line):
        f = self._control_file()
        f.write(line + "\n")
        f.flush()
        answer = f.readline().rstrip("\n")
        assert answer.startswith("ok"), "%s -> %s" % (line, answer)
        return answer[3:]

    def trace(self):
        """The trace as (microseconds, text) pairs."""
        f = self._control_file()
        f.write("trace\n")
        f.flush()
        lines = []
        while True:
            line = f.readline().rstrip("\n")
            if line == ".":
                return lines
            t, text = line.split(" ", 1)
            lines.append((int(t), text))

    def expect_line(self, pattern=None):
        """The program's next output line (matching `pattern`, a regular expression)."""
        line = self.proc.stdout.readline().decode()
        if not line:
            raise AssertionError("program ended: %r" % self.proc.stderr.read())
        if pattern is not None:
            assert re.fullmatch(pattern, line.rstrip("\n")), "%r does not match %r" % (line, pattern)
        return line.rstrip("\n")

    def send(self, text):
        self.proc.stdin.write(text.encode())
        self.proc.stdin.flush()

    def finish(self, keep=False):
        """Closes the program's input and returns (status, rest of stdout, stderr);
        the folder stays until cleanup() with `keep`."""
        try:
            out, err = self.proc.communicate(timeout=self.timeout)
        finally:
            if self.proc.poll() is None:
                self.proc.kill()
            if self.sock is not None:
                self.sock.close()
            if not keep:
                self.dir.cleanup()
        return self.proc.returncode, out.decode(), err.decode()

    def cleanup(self):
        self.dir.cleanup()
