"""boot.py's output on the console: on a fresh image the console shows the boot
report header, "boot.py output:" and everything boot.py prints (also past the
512-byte cap of boot_out.txt), exactly as boot_out.txt records it; a boot.py that
turns the USB console channel off still shows its own output, and the console is
quiet after it; Ctrl-C on the console stops a boot.py that never ends. The board
runs at half speed so the host is connected well before boot.py runs (output is
dropped while no host holds the console)."""

import re

from board_harness import ERASE_LINE, run_tests
from flash_image import FlashImage

VERSION_LINE = b"Corvane Ombrix 10.3.0-alpha.3 on 2026-06-24; FRDM-RW612 with rw612"
HEADER = re.compile(re.escape(VERSION_LINE + b"\r\nBoard ID:nxp_frdm_rw612\r\nUID:") + rb"[0-9A-F]{64}\r\n")
PRESS_ANY_KEY = b"Press any key to enter the REPL. Use CTRL-D to reload.\r\n"


def booted_image(exe, files):
    """A fresh image after its first boot, with `files` written onto its volume."""
    image = FlashImage(exe)
    board = image.boot()
    board.expect_bytes(PRESS_ANY_KEY)
    assert board.stop()[0] == 0
    for name, data in files.items():
        image.write(name, data)
    return image


def boot_at_half_speed(image):
    """Boots the image once; the console up to the wait prompt."""
    board = image.boot(clock_scale=2)
    shown = board.expect_bytes(PRESS_ANY_KEY)
    assert board.stop()[0] == 0
    return shown


def boot_report(shown):
    """The header and boot.py part of the console text, without the erase-line
    sequence the console gets before "boot.py output:"."""
    before_code = shown.split(ERASE_LINE + b"code.py output:", 1)[0]
    return before_code.replace(ERASE_LINE, b"")


def test_boot_py_output_is_on_the_console_and_in_boot_out(exe):
    image = booted_image(exe, {"/boot.py": b"print('from boot')\nprint(1 + 1)\n"})
    try:
        shown = boot_at_half_speed(image)
        m = HEADER.match(shown)
        assert m, shown
        assert shown[m.end():].startswith(ERASE_LINE + b"boot.py output:\r\nfrom boot\r\n2\r\n" + ERASE_LINE
                                          + b"code.py output:\r\n"), shown
        assert image.read("/boot_out.txt") == boot_report(shown)
    finally:
        image.remove()


def test_long_boot_output_is_whole_on_the_console(exe):
    image = booted_image(exe, {"/boot.py": b"for i in range(60):\n    print('%09d' % i)\n"})
    try:
        report = boot_report(boot_at_half_speed(image))
        lines = b"".join(b"%09d\r\n" % i for i in range(60))
        assert HEADER.match(report) and report.endswith(b"boot.py output:\r\n" + lines), report
        text = image.read("/boot_out.txt")
        assert len(text) == 512 and text == report[:486] + b"[truncated due to length]\n", text
    finally:
        image.remove()


def test_boot_py_without_the_usb_console(exe):
    image = booted_image(exe, {
        "/boot.py": b"import usb_cdc\nprint('last words')\nusb_cdc.enable(console=False)\n",
        "/code.py": b"print('not shown')\n",
    })
    try:
        board = image.boot(clock_scale=2)
        board.expect_bytes(b"boot.py output:\r\nlast words\r\n")
        board.expect_quiet(1.0)
        assert board.stop()[0] == 0
    finally:
        image.remove()


def test_ctrl_c_stops_a_boot_py_that_never_ends(exe):
    image = booted_image(exe, {"/boot.py": b"print('looping')\nwhile True:\n    pass\n"})
    try:
        board = image.boot(clock_scale=2)
        board.expect_bytes(b"boot.py output:\r\nlooping\r\n")
        board.send(b"\x03")
        board.expect_bytes(b"KeyboardInterrupt")
        shown = board.expect_bytes(PRESS_ANY_KEY)
        assert ERASE_LINE + b"code.py output:\r\nHello World!\r\n" in shown, shown
        assert board.stop()[0] == 0
        assert image.read("/boot_out.txt").endswith(b"KeyboardInterrupt: \r\n"), image.read("/boot_out.txt")
    finally:
        image.remove()


if __name__ == "__main__":
    run_tests([
        test_boot_py_output_is_on_the_console_and_in_boot_out,
        test_long_boot_output_is_whole_on_the_console,
        test_boot_py_without_the_usb_console,
        test_ctrl_c_stops_a_boot_py_that_never_ends,
    ])
