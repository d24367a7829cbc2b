"""A flash image that outlives one boot: boot the board on it, stop or cut it, and
read or change the OMBRIXDSK volume inside with mtools and fsck.fat while the board
is off. The volume (disk block 1, the first flash block) starts at flash offset
0x620000, the start of the partition."""

import os
import shutil
import signal
import subprocess
import tempfile
import weakref

import pexpect
import pexpect.fdpexpect

from board_harness import Board

VOLUME_OFFSET = 0x620000  # disk block 1 = flash block 0 = partition offset 0
VOLUME_BLOCKS = 118520
MTOOLS_ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1", MTOOLS_NO_VFAT="0")


class ImageBoard(Board):
    """Board on a given flash image (kept when the board stops)."""

    def __init__(self, exe, flash, clock_scale=10, timeout=10, extra_args=()):
        self.dir = None
        self.flash = flash
        self.log = os.path.splitext(flash)[0] + ".log"
        self.timeout = timeout
        self.start(exe, clock_scale, extra_args)

    def stop(self):
        """SIGTERM; returns (status, stderr text)."""
        if self.console is not None:
            self.disconnect()
        if self.alive():
            self.proc.send_signal(signal.SIGTERM)
        try:
            status = self.proc.wait(self.timeout)
            err = self.proc.stderr.read().decode(errors="replace")
            return status, err
        finally:
            self.proc.stdout.close()
            self.proc.stderr.close()

    def cut(self):
        """Power cut: SIGKILL, nothing is written back."""
        if self.alive():
            self.proc.send_signal(signal.SIGKILL)
        self.proc.wait(self.timeout)
        if self.console is not None:
            self.disconnect()
        self.proc.stdout.close()
        self.proc.stderr.close()


class FlashImage:
    def __init__(self, exe):
        self.exe = exe
        self.dir = tempfile.mkdtemp(prefix="ombrix-flash-")
        weakref.finalize(self, shutil.rmtree, self.dir, True)  # also when a test fails
        self.path = os.path.join(self.dir, "flash.img")

    def boot(self, **kw):
        return ImageBoard(self.exe, self.path, **kw)

    def remove(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    # ---- the volume while the board is off
    def mtools(self, cmd, *args, check=True):
        img = "%s@@%d" % (self.path, VOLUME_OFFSET)
        p = subprocess.run([cmd, "-i", img, *args], env=MTOOLS_ENV, capture_output=True)
        if check and p.returncode != 0:
            raise AssertionError("%s %s failed: %s" % (cmd, " ".join(args), p.stderr.decode(errors="replace")))
        return p

    def read(self, path):
        """Bytes of the file at path on the volume, or None when it does not exist."""
        p = self.mtools("mtype", "::" + path, check=False)
        if p.returncode != 0:
            return None
        return p.stdout

    def write(self, path, data):
        src = os.path.join(self.dir, "upload")
        with open(src, "wb") as f:
            f.write(data)
        self.mtools("mcopy", "-o", src, "::" + path)

    def delete(self, path):
        self.mtools("mdel", "::" + path)

    def listing(self, path="/"):
        """{name: size, or None for a folder} of one folder."""
        out = self.mtools("mdir", "-a", "-b", "::" + path).stdout.decode()
        entries = {}
        for line in out.splitlines():
            full = line.split("::", 1)[-1]
            if full.endswith("/"):
                entries[full.rstrip("/").rsplit("/", 1)[-1]] = None
            elif full:
                entries[full.rsplit("/", 1)[-1]] = len(self.read(full))
        return entries

    def label(self):
        out = self.mtools("mlabel", "-s", "::").stdout.decode()
        return out.split(" is ", 1)[-1].strip()

    def fsck(self, repair=False):
        """fsck.fat on a copy of the volume: (exit status, output). With repair, the
        repaired volume is written back into the image."""
        part = os.path.join(self.dir, "volume.img")
        size = VOLUME_BLOCKS * 512
        with open(self.path, "rb") as src, open(part, "wb") as dst:
            src.seek(VOLUME_OFFSET)
            dst.write(src.read(size))
        p = subprocess.run(["fsck.fat", "-a" if repair else "-n", part], capture_output=True)
        if repair:
            with open(part, "rb") as src, open(self.path, "r+b") as dst:
                dst.seek(VOLUME_OFFSET)
                dst.write(src.read(size))
        os.unlink(part)
        return p.returncode, (p.stdout + p.stderr).decode(errors="replace")
