"""`ombrix drive`: files on the flash image when no board runs, and on a running
board's drive over USB/IP; the image lock keeps a board and the tool apart."""

import fcntl
import os
import re
import subprocess
import tempfile
import time

from board_harness import run_tests
from usb_harness import UsbBoard, make_flash_image
import usbip_client as uc


def listed(name, ext, listing):
    """The listing names the file (mdir shows "name     ext", others "name.ext")."""
    return re.search(rb"\b" + name + rb"\s*\.?\s*" + ext + rb"\b", listing, re.I) is not None


def drive(exe, *args, check=True):
    r = subprocess.run([exe, "drive", *args], capture_output=True, timeout=60)
    if check and r.returncode != 0:
        raise AssertionError("ombrix drive %s failed: %r" % (" ".join(args), r.stderr))
    return r


def test_commands_on_the_image(exe):
    with tempfile.TemporaryDirectory() as d:
        img = os.path.join(d, "flash.img")
        make_flash_image(img, {"code.py": b"print(1)\n"})
        f = ["--flash", img]
        assert listed(b"code", b"py", drive(exe, *f, "ls").stdout)
        assert drive(exe, *f, "cat", "code.py").stdout == b"print(1)\n"
        local = os.path.join(d, "blob.bin")
        blob = bytes(range(256)) * 300
        with open(local, "wb") as out:
            out.write(blob)
        drive(exe, *f, "mkdir", "lib")
        drive(exe, *f, "put", local, "lib/blob.bin")
        back = os.path.join(d, "back.bin")
        drive(exe, *f, "get", "lib/blob.bin", back)
        assert open(back, "rb").read() == blob
        drive(exe, *f, "mv", "lib/blob.bin", "lib/b2.bin")
        listing = drive(exe, *f, "ls", "lib").stdout
        assert listed(b"b2", b"bin", listing) and b"blob" not in listing, listing
        drive(exe, *f, "rm", "lib/b2.bin")
        drive(exe, *f, "rm", "lib")
        assert b"lib" not in drive(exe, *f, "ls").stdout.lower()
        assert re.search(rb"\d+ bytes, \d+ bytes free", drive(exe, *f, "df").stdout)
        r = drive(exe, *f, "cat", "missing.py", check=False)
        assert r.returncode == 1 and b"ombrix drive: " in r.stderr and b"missing.py" in r.stderr, r.stderr
        r = drive(exe, "--flash", os.path.join(d, "none.img"), "ls", check=False)
        assert r.returncode == 1 and b"no OMBRIXDSK partition" in r.stderr, r.stderr
        assert subprocess.run([exe, "drive", "--help"], capture_output=True).returncode == 0


def test_the_image_lock_keeps_board_and_tool_apart(exe):
    board = UsbBoard(exe, files={"code.py": b"print(1)\n"})
    try:
        board.expect_bytes(b"Press any key")
        r = drive(exe, "--flash", board.flash, "ls", check=False)
        assert r.returncode == 1 and b"is in use by a running board" in r.stderr, r.stderr
        # a second board on the same image is refused
        second = subprocess.run([exe, "--console", "pty", "--flash", board.flash], capture_output=True, timeout=20)
        assert second.returncode == 1 and b"is in use by another board or by ombrix drive" in second.stderr
        # over USB/IP the running board's drive is reachable
        assert listed(b"code", b"py", drive(exe, "--usbip", str(board.usbip_port), "ls").stdout)
    finally:
        assert board.stop() == 0
    with tempfile.TemporaryDirectory() as d:
        img = os.path.join(d, "flash.img")
        make_flash_image(img, {})
        with open(img, "rb+") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            r = subprocess.run([exe, "--console", "pty", "--flash", img], capture_output=True, timeout=20)
            assert r.returncode == 1 and b"in use" in r.stderr, r.stderr
            assert drive(exe, "--flash", img, "ls", check=False).returncode == 1


def test_put_over_usbip_reaches_the_board(exe):
    board = UsbBoard(exe, files={"code.py": b'print("old")\nwhile True:\n    pass\n'})
    try:
        runs_code = board.console.expect_exact([b"old\r\n", b"Running in safe mode"]) == 0
        with tempfile.TemporaryDirectory() as d:
            local = os.path.join(d, "code.py")
            with open(local, "wb") as f:
                f.write(b'print("from the drive tool")\n')
            port = str(board.usbip_port)
            drive(exe, "--usbip", port, "put", local, "code.py")
            if runs_code:
                # saved as a computer saves: the program reloads with the new file
                board.expect_bytes(b"Code stopped by auto-reload. Reloading soon.\r\n")
                board.expect_bytes(b"from the drive tool\r\n")
            assert drive(exe, "--usbip", port, "cat", "code.py").stdout == b'print("from the drive tool")\n'
        # the tool released the device: another client may import it
        dev = uc.Device(board.usbip_port)
        dev.close()
    finally:
        assert board.stop() == 0


if __name__ == "__main__":
    run_tests([
        test_commands_on_the_image,
        test_the_image_lock_keeps_board_and_tool_apart,
        test_put_over_usbip_reaches_the_board,
    ])
