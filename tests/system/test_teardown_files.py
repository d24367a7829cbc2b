"""Files a program leaves open on a volume it mounted (an SD card at /sd) keep what
was written: the end of the program closes them before the volume goes, and so
does the program's own storage.umount. Checked from the next run after a soft
reboot and from the card image itself."""

import os
import subprocess
import tempfile
import shutil

from board_harness import run_tests
from flash_image import FlashImage

PRESS_ANY_KEY = b"Press any key to enter the REPL. Use CTRL-D to reload.\r\n"
DONE = b"\r\nCode done running.\r\n"

PROGRAM = b"""\
import board, os, sdcardio, storage
sd = sdcardio.SDCard(board.SPI(), board.CS)
vfs = storage.VfsFat(sd)
storage.mount(vfs, "/sd")
if "left_open.txt" in os.listdir("/sd"):
    print("found", open("/sd/left_open.txt").read())
g = open("/sd/umounted.txt", "w")
g.write("kept through umount")
storage.umount("/sd")
storage.mount(vfs, "/sd")
print(open("/sd/umounted.txt").read())
try:
    g.write("more")
except Exception as e:
    print("closed", type(e).__name__)
f = open("/sd/left_open.txt", "w")
f.write("written, never closed")
print("leaving it open")
"""


def test_files_left_open_on_a_card_keep_their_data(exe):
    folder = tempfile.mkdtemp(prefix="ombrix-teardown-")
    try:
        card = os.path.join(folder, "card.img")
        with open(card, "wb") as f:
            f.truncate(32 << 20)
        subprocess.run(["mkfs.fat", "-F", "16", "-n", "CARD", card], check=True, capture_output=True)
        devices = os.path.join(folder, "devices.toml")
        with open(devices, "w") as f:
            f.write('[[sdcard]]\nname = "sd"\nimage = "%s"\ntype = "sdhc"\n' % card)
        image = FlashImage(exe)
        board = image.boot()  # the first boot makes the volume, with its /sd folder
        board.expect_bytes(PRESS_ANY_KEY)
        assert board.stop()[0] == 0
        image.write("/code.py", PROGRAM)
        board = image.boot(extra_args=["--devices", devices])
        try:
            first = board.expect_bytes(DONE)
            board.expect_bytes(PRESS_ANY_KEY)
            board.send(b"\x04")
            board.expect_bytes(b"soft reboot\r\n")
            second = board.expect_bytes(DONE)
            board.expect_bytes(PRESS_ANY_KEY)
        finally:
            assert board.stop()[0] == 0
            image.remove()
        run = [b"kept through umount", b"closed OSError", b"leaving it open"]
        assert first.split(b"code.py output:\r\n", 1)[1].split(b"\r\n")[:3] == run, first
        assert second.split(b"code.py output:\r\n", 1)[1].split(b"\r\n")[:4] == [b"found written, never closed"] + run, second
        shown = subprocess.run(["mtype", "-i", card, "::/left_open.txt"], capture_output=True, check=True,
                               env=dict(os.environ, MTOOLS_SKIP_CHECK="1"))
        assert shown.stdout == b"written, never closed", shown
        fsck = subprocess.run(["fsck.fat", "-n", card], capture_output=True)
        assert fsck.returncode == 0, fsck.stdout
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    run_tests([test_files_left_open_on_a_card_keep_their_data])
