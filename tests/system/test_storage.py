"""The flash volume and the run cycle around it, on fresh flash images: the first-boot
volume (files, sizes, label, a clean fsck), boot_out.txt with its cap and without a
rewrite when nothing changed, the choice of the program file, and the settings file
(integers, quoted strings, malformed lines, the Python stack and heap sizes), and
flash failures reaching Python as OSError 5."""

import re

from board_harness import run_tests
from flash_image import FlashImage

PRESS_ANY_KEY = b"Press any key to enter the REPL. Use CTRL-D to reload.\r\n"
DONE = b"\r\nCode done running.\r\n"
VERSION_LINE = b"Corvane Ombrix 10.3.0-alpha.3 on 2026-06-24; FRDM-RW612 with rw612"
TWO_EXTENSIONS = b"WARNING: Your code filename has two extensions\r\n"
STATS = re.compile(r"flash: pages erased (\d+), bytes programmed (\d+)")


def fresh(exe):
    """A new image after its first boot (formatted and populated)."""
    image = FlashImage(exe)
    board = image.boot()
    board.expect_bytes(PRESS_ANY_KEY)
    status, _ = board.stop()
    assert status == 0, status
    return image


def run_once(image, extra_args=()):
    """Boots, returns the console up to the wait prompt and the board's stderr."""
    board = image.boot(extra_args=extra_args)
    shown = board.expect_bytes(PRESS_ANY_KEY)
    status, err = board.stop()
    assert status == 0, status
    return shown, err


def flash_stats(err):
    m = STATS.search(err)
    assert m, "no flash statistics in %r" % err
    return int(m.group(1)), int(m.group(2))


def with_image(test):
    def run(exe):
        image = fresh(exe)
        try:
            test(image)
        finally:
            image.remove()

    run.__name__ = test.__name__
    return run


@with_image
def test_first_boot_volume(image):
    root = image.listing("/")
    expected = {"code.py": 22, "settings.toml": 0, "lib": None, "sd": None, ".fseventsd": None,
                ".metadata_never_index": 0, ".Trashes": 0, ".Trash-1000": 0}
    for name, size in expected.items():
        assert name in root, "%s missing from %r" % (name, root)
        assert root[name] == size, "%s: %r, expected %r" % (name, root[name], size)
    assert image.read("/code.py") == b'print("Hello World!")\n'
    assert image.read("/sd/placeholder.txt") == b"SD cards mounted at /sd will hide this file from Python.\n"
    assert image.read("/.fseventsd/no_log") == b""
    assert image.listing("/lib") == {}
    assert image.label() == "OMBRIXDSK", image.label()
    status, out = image.fsck()
    assert status == 0, out
    # boot_out.txt: the version line, the board and its UID, nothing else.
    text = image.read("/boot_out.txt")
    lines = text.split(b"\r\n")
    assert lines[0] == VERSION_LINE, lines
    assert lines[1] == b"Board ID:nxp_frdm_rw612", lines
    assert re.fullmatch(rb"UID:[0-9A-F]{64}", lines[2]), lines
    assert lines[3:] == [b""], lines


@with_image
def test_unchanged_boot_writes_no_flash(image):
    shown, err = run_once(image, ["--flash-stats"])
    assert b"code.py output:\r\nHello World!\r\n" in shown, shown
    assert flash_stats(err) == (0, 0), err
    # A changed boot.py changes boot_out.txt, which is then written once.
    image.write("/boot.py", b"print('from boot')\n")
    shown, err = run_once(image, ["--flash-stats"])
    assert flash_stats(err)[1] > 0, err
    assert image.read("/boot_out.txt").endswith(b"boot.py output:\r\nfrom boot\r\n")
    shown, err = run_once(image, ["--flash-stats"])
    assert flash_stats(err) == (0, 0), err


@with_image
def test_boot_out_is_capped_at_512_bytes(image):
    image.write("/boot.py", b"for i in range(60):\n    print('%09d' % i)\n")
    board = image.boot()
    shown = board.expect_bytes(PRESS_ANY_KEY)
    board.stop()
    # The file stops at 486 bytes and the marker.
    text = image.read("/boot_out.txt")
    assert b"000000000\r\n" in text and b"000000059" not in text, text
    assert len(text) == 512, len(text)
    assert text.endswith(b"[truncated due to length]\n"), text[-40:]
    assert text.startswith(VERSION_LINE)


PROGRAM_CASES = [
    # (files, the one that runs, two-extension warning)
    ({"code.py": "print('c')", "main.py": "print('m')"}, "code.py", False),
    ({"code.txt": "print('t')", "code.py": "print('c')"}, "code.txt", False),
    ({"main.py": "print('m')", "main.txt": "print('x')"}, "main.py", False),
    ({"code.py.txt": "print('d')"}, "code.py.txt", True),
    ({"main.py.py": "print('d')", "main.txt.txt": "print('e')"}, "main.txt.txt", True),
]


@with_image
def test_program_file_choice(image):
    image.delete("/code.py")
    for files, runs, warned in PROGRAM_CASES:
        for name, text in files.items():
            image.write("/" + name, text.encode() + b"\n")
        shown, _ = run_once(image)
        output = files[runs].split("'")[1].encode()
        expected = runs.encode() + b" output:\r\n" + output + b"\r\n"
        if warned:
            expected += TWO_EXTENSIONS
        expected += DONE
        assert expected in shown, "%r: %r" % (files, shown)
        for name in files:
            image.delete("/" + name)
    # No program at all: only the end message.
    shown, _ = run_once(image)
    assert b" output:" not in shown and shown.endswith(DONE + b"\x1b[2K\x1b[0GAuto-reload is on. Simply save "
                                                          b"files over USB to run them or enter REPL to disable.\r\n\r\n"), shown


# The Python stack bounds the recursion depth; the first heap area changes what gc
# reports as the heap plus what could still be added (the same for equal settings).
MEMORY_PROGRAM = b"""import gc
depth = 0
def r(n):
    global depth
    depth = n
    r(n + 1)
try:
    r(0)
except Exception:
    pass
print('memory', depth, gc.mem_free() + gc.mem_alloc())
"""


def memory_use(shown):
    m = re.search(rb"memory (\d+) (\d+)\r\n", shown)
    assert m, shown
    return int(m.group(1)), int(m.group(2))


def report(key, message):
    return b"An error occurred while retrieving '" + key + b"':\r\n" + message + b"\r\n"


HEAP = b"OMBRIXDSK_HEAP_START_SIZE"
STACK = b"OMBRIXDSK_PYSTACK_SIZE"
MEMORY_CASES = [
    # (settings, heap changed, stack halved, console report)
    (b"OMBRIXDSK_HEAP_START_SIZE = 0x10000 # 64 KiB\n", True, False, None),
    (b"  OMBRIXDSK_HEAP_START_SIZE=40000\n", True, False, None),
    (b"OMBRIXDSK_PYSTACK_SIZE = 1024\n", False, True, None),
    (b"OMBRIXDSK_PYSTACK_SIZE = 02000\n", False, True, None),  # octal 1024
    (b"OMBRIXDSK_PYSTACK_SIZE = 0x400\nOMBRIXDSK_HEAP_START_SIZE = 0x10000\n", True, True, None),
    (b'OMBRIXDSK_HEAP_START_SIZE = "65536"\n', False, False, report(HEAP, b"Invalid format")),
    (b"OMBRIXDSK_HEAP_START_SIZE = 0000000000065536\n", False, False, report(HEAP, b"Internal error")),
    (b"OMBRIXDSK_PYSTACK_SIZE = 12k\n", False, False, report(STACK, b"Invalid format")),
    (b"OMBRIXDSK_HEAP_START_SIZE = -5\n", False, False, None),
    (b"OMBRIXDSK_HEAP_START_SIZE = 0\n", False, False, None),
    (b"[section]\nOMBRIXDSK_HEAP_START_SIZE = 0x10000\n", False, False, None),
    (b"OMBRIXDSK_HEAP_START_SIZEX = 0x10000\n", False, False, None),
]


@with_image
def test_memory_sizes_from_settings(image):
    image.write("/code.py", MEMORY_PROGRAM)
    shown, _ = run_once(image)
    depth, heap = memory_use(shown)
    assert depth > 20, shown
    for line, heap_changed, stack_halved, message in MEMORY_CASES:
        image.write("/settings.toml", line)
        shown, _ = run_once(image)
        d, h = memory_use(shown)
        assert (h != heap) == heap_changed, "%r: heap %d, default %d" % (line, h, heap)
        if stack_halved:
            assert depth // 2 - 3 <= d <= depth // 2 + 3, "%r: depth %d, default %d" % (line, d, depth)
        else:
            assert d == depth, "%r: depth %d, default %d" % (line, d, depth)
        if message:
            assert message in shown, "%r: %r" % (line, shown)
        else:
            assert b"An error occurred" not in shown, "%r: %r" % (line, shown)


GETENV_SETTINGS = b"""# settings for the test
NUMBER = 010
QUOTED = "a\\tb\\u00e9"
BARE = a\\tb  # comment
FOO = 1
SPACED = "x" # fine
AFTER = "x" y
OPEN = "never closed
BIG = "\\U00110000"
MAYBE = maybe
[table]
HIDDEN = 1
"""

GETENV_PROGRAM = b"""import os
for key in ("NUMBER", "QUOTED", "BARE", "FOO", "FO", "FOOBAR", "SPACED", "AFTER", "OPEN", "BIG", "MAYBE", "HIDDEN"):
    print(key, repr(os.getenv(key, "-")))
"""

GETENV_EXPECTED = b"""NUMBER '010'\r
QUOTED 'a\\tb\xc3\xa9'\r
BARE 'a\\\\tb'\r
FOO '1'\r
FO '-'\r
FOOBAR '-'\r
SPACED 'x'\r
AFTER '-'\r
OPEN '-'\r
BIG '-'\r
MAYBE 'maybe'\r
HIDDEN '-'\r
"""


@with_image
def test_settings_strings_through_getenv(image):
    image.write("/settings.toml", GETENV_SETTINGS)
    image.write("/code.py", GETENV_PROGRAM)
    shown, _ = run_once(image)
    assert GETENV_EXPECTED in shown, shown


FAILING_FLASH_PROGRAM = b"""import os
for what in ('write', 'mkdir'):
    try:
        if what == 'write':
            with open('/x.txt', 'w') as f:
                f.write('abc' * 300)
        else:
            os.mkdir('/newdir')
        print(what, 'ok')
    except OSError as e:
        print(what, 'errno', e.errno)
"""


@with_image
def test_flash_failures_raise_eio(image):
    image.write("/boot.py", b"import storage\nstorage.remount('/', readonly=False)\n")
    run_once(image)
    image.write("/code.py", FAILING_FLASH_PROGRAM)
    board = image.boot(extra_args=["--flash-fail-writes"])
    shown = board.expect_bytes(PRESS_ANY_KEY)
    board.stop()
    assert b"write errno 5\r\nmkdir errno 5\r\n" in shown, shown
    log = board.kernel_log()
    assert "flash write failed: -5\n" in log and "error writing block" in log, log
    assert image.read("/x.txt") is None
    status, out = image.fsck()
    assert status == 0, out


if __name__ == "__main__":
    run_tests([test_first_boot_volume, test_unchanged_boot_writes_no_flash, test_boot_out_is_capped_at_512_bytes,
               test_program_file_choice, test_memory_sizes_from_settings, test_settings_strings_through_getenv,
               test_flash_failures_raise_eio])
