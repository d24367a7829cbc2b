"""Python's view of the flash volume on the board: the write rules (Python may not
write while the USB host may, until boot.py remounts the drive), os and storage on
the OMBRIXDSK volume, imports from /lib, os.getenv over settings.toml, files written
by a program reaching the image (fsck.fat stays clean), a volume mounted at /sd by a
program hiding the folder until the program ends, the flash volume back at the
next pass after a program unmounted it, and storage.erase_filesystem."""

from board_harness import run_tests
from flash_image import FlashImage

PRESS_ANY_KEY = b"Press any key to enter the REPL. Use CTRL-D to reload.\r\n"
OUTPUT = b"code.py output:\r\n"
DONE = b"\r\nCode done running.\r\n"


def fresh(exe):
    image = FlashImage(exe)
    board = image.boot(timeout=30)
    board.expect_bytes(PRESS_ANY_KEY)
    status, _ = board.stop()
    assert status == 0, status
    return image


def program_output(image):
    board = image.boot(timeout=30)
    board.expect_bytes(OUTPUT)
    shown = board.expect_bytes(DONE)
    board.expect_bytes(PRESS_ANY_KEY)
    status, _ = board.stop()
    assert status == 0, status
    return shown.decode().splitlines()


def check(got, expected):
    if got != expected:
        raise AssertionError("program printed\n  %r\nexpected\n  %r" % (got, expected))


READ_ONLY_PROGRAM = b"""\
import os, storage
def attempt(label, fn):
    try:
        fn()
        print(label, "ok")
    except OSError as e:
        print(label, e.args[0])
attempt("open w", lambda: open("x.txt", "w"))
attempt("open a", lambda: open("/code.py", "a"))
attempt("mkdir", lambda: os.mkdir("/d"))
attempt("remove", lambda: os.remove("/settings.toml"))
attempt("rename", lambda: os.rename("/code.py", "/c.py"))
attempt("rmdir", lambda: os.rmdir("/lib"))
attempt("utime", lambda: os.utime("/code.py", (0, 0)))
attempt("mkdir /", lambda: os.mkdir("/"))
print(len(open("/code.py").read()), os.stat("/code.py")[6])
print(os.stat("/"))
vol = storage.getmount("/")
print(type(vol).__name__, vol.readonly, vol.label, vol.stat("/")[7:] == (946684800,) * 3)
os.chdir("lib")
print(os.getcwd(), os.listdir())
print(sorted(os.listdir("/lib/../")) == sorted(os.listdir("/")), "sd" in os.listdir("/"))
print(os.statvfs("/")[0] >= 512, os.statvfs("/")[9])
"""


def test_python_may_not_write_while_usb_may(exe):
    image = fresh(exe)
    try:
        image.write("/code.py", READ_ONLY_PROGRAM)
        check(program_output(image), [
            "open w 30", "open a 30", "mkdir 30", "remove 30", "rename 30", "rmdir 30", "utime 30",
            "mkdir / 17",
            "%d %d" % (len(READ_ONLY_PROGRAM), len(READ_ONLY_PROGRAM)),
            "(16384, 0, 0, 0, 0, 0, 0, 0, 0, 0)",
            "VfsFat True OMBRIXDSK True",
            "/lib []",
            "True True",
            "True 255",
        ])
        assert image.read("/x.txt") is None
    finally:
        image.remove()


WRITING_PROGRAM = b"""\
import os
with open("/data/log.txt", "w") as f:
    for i in range(300):
        f.write("entry %d\\n" % i)
os.rename("/data/log.txt", "/data/kept.txt")
import helper
print(helper.NAME, len(open("/data/kept.txt").readlines()))
print(repr(os.getenv("GREETING")), repr(os.getenv("BARE")), os.getenv("MISSING", 5), os.getenv("AFTER"))
"""


def test_boot_py_remount_lets_python_write(exe):
    image = fresh(exe)
    try:
        image.write("/boot.py", b'import storage, os\nstorage.remount("/", readonly=False)\nos.mkdir("/data")\n')
        image.write("/lib/helper.py", b'NAME = "helper from /lib"\n')
        image.write("/code.py", WRITING_PROGRAM)
        image.write("/settings.toml", b'GREETING = "hi\\tthere"\nBARE = some text  # comment\n[table]\nAFTER = 1\n')
        check(program_output(image), ["helper from /lib 300", "'hi\\tthere' 'some text' 5 None"])
        kept = image.read("/data/kept.txt")
        assert kept is not None and kept.count(b"\n") == 300 and kept.endswith(b"entry 299\n"), kept
        assert image.read("/data/log.txt") is None
        status, out = image.fsck()
        assert status == 0, out
    finally:
        image.remove()


SD_PROGRAM = b"""\
import os, storage
class RAMDisk:
    def __init__(self, blocks):
        self.data = bytearray(blocks * 512)
    def readblocks(self, n, buf):
        buf[:] = self.data[n * 512:n * 512 + len(buf)]
    def writeblocks(self, n, buf):
        self.data[n * 512:n * 512 + len(buf)] = buf
    def ioctl(self, op, arg):
        return len(self.data) // 512 if op == 4 else None
print("before", os.listdir("/sd"))
disk = RAMDisk(128)
storage.VfsFat.mkfs(disk)
storage.mount(storage.VfsFat(disk), "/sd")
with open("/sd/card.txt", "w") as f:
    f.write("on the card")
print("mounted", os.listdir("/sd"), open("/sd/card.txt").read())
try:
    os.rename("/sd/card.txt", "/card.txt")
except OSError as e:
    print("rename across", e.args[0])
try:
    storage.mount(storage.VfsFat(disk), "/")
except OSError as e:
    print("mount at /", e.args[0])
"""


def test_mounts_made_by_a_program_end_with_it(exe):
    image = fresh(exe)
    try:
        image.write("/code.py", SD_PROGRAM)
        board = image.boot(timeout=30)
        first = board.expect_bytes(DONE)
        board.expect_bytes(PRESS_ANY_KEY)
        board.console.send(b"\x04")  # Ctrl-D: soft reboot, code.py runs again
        board.expect_bytes(b"soft reboot\r\n")
        second = board.expect_bytes(DONE)
        board.stop()
        for shown in (first, second):
            lines = shown.decode().split("code.py output:\r\n", 1)[-1].splitlines()
            check(lines, ["before ['placeholder.txt']", "mounted ['card.txt'] on the card", "rename across 1",
                          "mount at / 1"])
    finally:
        image.remove()


# Ways a program can take the flash volume away; the next pass has it back.
UNMOUNT_CASES = [
    b"storage.umount('/')",
    b"storage.umount(storage.getmount('/'))",
    b"v = storage.getmount('/')\nstorage.umount('/')\nstorage.mount(v, '/')",
    b"storage.getmount('/').umount()",
]


def test_the_flash_volume_comes_back_after_a_program_unmounts_it(exe):
    image = fresh(exe)
    try:
        for action in UNMOUNT_CASES:
            image.write("/code.py", b"import os, storage\nprint('code.py' in os.listdir('/'))\n" + action
                        + b"\nprint('unmounted')\n")
            board = image.boot(timeout=30)
            runs = [board.expect_bytes(DONE)]
            board.expect_bytes(PRESS_ANY_KEY)
            board.console.send(b"\x04")  # soft reboot: code.py again
            board.expect_bytes(b"soft reboot\r\n")
            runs.append(board.expect_bytes(DONE))
            board.expect_bytes(PRESS_ANY_KEY)
            board.console.send(b"\r")  # and the REPL
            board.expect_bytes(b">>> ")
            board.console.send(b"import os; print(sorted(os.listdir())[:2], os.getcwd())\r")
            repl = board.expect_bytes(b">>> ")
            status, _ = board.stop()
            assert status == 0, status
            for shown in runs:
                check(shown.decode().split("code.py output:\r\n", 1)[-1].splitlines(), ["True", "unmounted"])
            assert b"['.Trash-1000', '.Trashes'] /\r\n" in repl, (action, repl)
    finally:
        image.remove()


def test_erase_filesystem_formats_and_restarts(exe):
    image = fresh(exe)
    try:
        image.write("/marker.txt", b"gone after the erase")
        image.write("/code.py", b"import storage\nprint('erasing')\nstorage.erase_filesystem()\nprint('not reached')\n")
        board = image.boot(timeout=30)
        board.expect_bytes(b"erasing\r\n")
        shown = board.expect_bytes(b"Hello World!\r\n")  # the first-boot code.py after the restart
        assert b"not reached" not in shown, shown
        board.expect_bytes(PRESS_ANY_KEY)
        status, _ = board.stop()
        assert status == 0, status
        assert image.read("/marker.txt") is None
        assert image.read("/code.py") == b'print("Hello World!")\n'
        status, out = image.fsck()
        assert status == 0, out
    finally:
        image.remove()


if __name__ == "__main__":
    run_tests([test_python_may_not_write_while_usb_may, test_boot_py_remount_lets_python_write,
               test_mounts_made_by_a_program_end_with_it,
               test_the_flash_volume_comes_back_after_a_program_unmounts_it,
               test_erase_filesystem_formats_and_restarts])
