"""Helpers for USB system tests: a free local port, a flash image that already holds
an OMBRIXDSK FAT volume (made with mkfs.fat and mtools), a board with its USB/IP
server, and a host-side copy of the drive that is changed with mtools and written
back sector by sector, as a computer's file system does."""

import os
import shutil
import socket
import subprocess
import tempfile
import weakref

from board_harness import Board
import usbip_client

FLASH_SIZE = 0x4000000
PARTITION_OFFSET = 0x620000
VOLUME_BLOCKS = 118520  # flash blocks of the partition (the last erase page is scratch)
SECTOR = 512


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def make_volume(path, files=None, fat=16):
    """A FAT volume image of the partition's size holding `files` ({name: bytes})."""
    subprocess.run(["mkfs.fat", "-F", str(fat), "-n", "OMBRIXDSK", "-C", path, str(VOLUME_BLOCKS // 2)],
                   check=True, capture_output=True)
    for name, data in (files or {}).items():
        src = path + ".src"
        with open(src, "wb") as f:
            f.write(data)
        subprocess.run(["mcopy", "-o", "-i", path, src, "::" + name], check=True, capture_output=True)
        os.unlink(src)


def make_flash_image(path, files=None):
    """A whole-chip flash image (erased) with a FAT volume in the OMBRIXDSK partition."""
    vol = path + ".vol"
    make_volume(vol, files)
    with open(path, "wb") as f:
        f.truncate(0)
        erased = b"\xff" * (1 << 20)
        for _ in range(FLASH_SIZE >> 20):
            f.write(erased)
        f.seek(PARTITION_OFFSET)
        with open(vol, "rb") as v:
            f.write(v.read())
    os.unlink(vol)


class UsbBoard(Board):
    """A board with a USB/IP server; its flash holds `files` on a FAT volume
    (no volume at all when files is None)."""

    def __init__(self, exe, files=None, clock_scale=10, extra_args=(), control=False):
        self.usbip_port = free_port()
        self.flash_dir = tempfile.mkdtemp(prefix="ombrix-usb-")
        weakref.finalize(self, shutil.rmtree, self.flash_dir, True)  # also when a test fails
        flash = os.path.join(self.flash_dir, "flash.img")
        args = ["--usbip", str(self.usbip_port)]
        if files is not None:
            make_flash_image(flash, files)
            args += ["--flash", flash, "--log", os.path.join(self.flash_dir, "flash.log")]
        super().__init__(exe, clock_scale=clock_scale, extra_args=args + list(extra_args), control=control)
        if files is not None:
            self.flash = flash
            self.log = os.path.join(self.flash_dir, "flash.log")

    def stop(self):
        """As Board.stop; the flash image's folder goes too."""
        try:
            return super().stop()
        finally:
            shutil.rmtree(self.flash_dir, ignore_errors=True)

    def attach(self):
        """Imports the device, configures it and returns (device, mass storage)."""
        dev = usbip_client.Device(self.usbip_port)
        dev.set_configuration(1)
        return dev, usbip_client.MassStorage(dev)


class HostCopy:
    """The drive's volume (disk sectors 1..) as a local image file, changed with
    mtools and written back where it differs."""

    def __init__(self, msc, sectors=VOLUME_BLOCKS, chunk=256):
        self.msc = msc
        self.dir = tempfile.mkdtemp(prefix="ombrix-host-")
        # The copy's folder goes when the copy does (or when the test program ends).
        weakref.finalize(self, shutil.rmtree, self.dir, ignore_errors=True)
        self.path = os.path.join(self.dir, "volume.img")
        data = bytearray()
        for lba in range(1, sectors + 1, chunk):
            data += msc.read(lba, min(chunk, sectors + 1 - lba))
        self.original = bytes(data)
        with open(self.path, "wb") as f:
            f.write(data)

    def put(self, name, data):
        src = os.path.join(self.dir, "src")
        with open(src, "wb") as f:
            f.write(data)
        subprocess.run(["mcopy", "-o", "-i", self.path, src, "::" + name], check=True, capture_output=True)

    def listing(self):
        return subprocess.run(["mdir", "-b", "-i", self.path, "::"], capture_output=True, text=True).stdout

    def write_back(self, sync=True):
        """Writes every changed sector (runs of them in one command); returns the
        disk sectors written."""
        with open(self.path, "rb") as f:
            now = f.read()
        written = []
        i, n = 0, len(now) // SECTOR
        while i < n:
            if now[i * SECTOR:(i + 1) * SECTOR] == self.original[i * SECTOR:(i + 1) * SECTOR]:
                i += 1
                continue
            j = i
            while j < n and j - i < 128 and now[j * SECTOR:(j + 1) * SECTOR] != self.original[j * SECTOR:(j + 1) * SECTOR]:
                j += 1
            status = self.msc.write(1 + i, now[i * SECTOR:j * SECTOR])
            assert status == 0, "write failed: %r" % (self.msc.sense(),)
            written.extend(range(1 + i, 1 + j))
            i = j
        self.original = now
        if sync:
            assert self.msc.sync() == 0
        return written
