"""Booting a fresh flash image: the first boot makes the OMBRIXDSK volume and runs its
code.py, then the board shows the wait text once per console connection, takes
Ctrl-D as a reload, takes Ctrl-C as a plain byte, and stops cleanly on SIGTERM."""

import os
import shutil
import re
import signal
import subprocess
import tempfile
import termios
import time

import pexpect

from board_harness import ERASE_LINE, Board, run_tests

PROMPT_TEXT = (
    ERASE_LINE
    + b"Auto-reload is on. Simply save files over USB to run them or enter REPL to disable.\r\n"
    + b"\r\n"
    + b"Press any key to enter the REPL. Use CTRL-D to reload.\r\n"
)
WAIT_TEXT = ERASE_LINE + b"code.py output:\r\nHello World!\r\n" + b"\r\nCode done running.\r\n" + PROMPT_TEXT
BANNER = b"Corvane Ombrix 10.3.0-alpha.3 on 2026-06-24; FRDM-RW612 with rw612"
# The boot report header with the board's default device id.
BOOT_HEADER = (BANNER + b"\r\nBoard ID:nxp_frdm_rw612\r\nUID:5257363132004F4D4252495800000001" + b"0" * 32
               + b"\r\n")
PRESS_ANY_KEY = b"Press any key to enter the REPL. Use CTRL-D to reload.\r\n"


def expect_first_wait_text(board):
    """Exactly WAIT_TEXT after the boot report header, which the console shows (in
    part or whole, depending on when the host got connected) before code.py runs."""
    shown = board.expect_bytes(PRESS_ANY_KEY) + PRESS_ANY_KEY
    assert shown.endswith(WAIT_TEXT) and BOOT_HEADER.endswith(shown[: -len(WAIT_TEXT)]), shown


def test_wait_text_is_exact(exe):
    board = Board(exe)
    try:
        expect_first_wait_text(board)
        board.expect_quiet()
    finally:
        assert board.stop() == 0


def test_kernel_log_has_heap_lines_and_flash_image_is_made(exe):
    board = Board(exe)
    try:
        expect_first_wait_text(board)
        log = board.kernel_log()
        assert re.search(r"^Init heap at 0x[0-9a-f]+ - 0x[0-9a-f]+ with size 801360$", log, re.M), log
        assert log.count("Skipping region because the linker filled it up.\n") == 2, log
        assert os.path.getsize(board.flash) == 0x4000000
    finally:
        assert board.stop() == 0


def test_ctrl_d_reloads_and_reconnection_reprints(exe):
    board = Board(exe)
    try:
        expect_first_wait_text(board)
        board.send(b"\x04")
        board.expect_exactly(b"soft reboot\r\n" + WAIT_TEXT)
        board.disconnect()
        time.sleep(0.3)  # the board sees the host go away
        board.connect()
        board.expect_exactly(PROMPT_TEXT)
    finally:
        assert board.stop() == 0


def test_ctrl_c_is_a_byte_not_a_signal(exe):
    board = Board(exe)
    try:
        expect_first_wait_text(board)
        # Ctrl-C is a key like any other: it enters the REPL and the board lives on
        board.send(b"\x03")
        board.expect_exactly(b"\r\n" + BANNER + b"\r\n>>> ")
        assert board.alive()
        board.send(b"\x04")
        board.expect_exactly(b"\r\nsoft reboot\r\n" + WAIT_TEXT)
    finally:
        assert board.stop() == 0


def test_tty_console_is_raw(exe):
    tmp = tempfile.mkdtemp(prefix="ombrix-system-")
    try:
        child = pexpect.spawn(exe, ["--flash", os.path.join(tmp, "flash.img"), "--clock-scale", "10"], timeout=10)
        child.expect_exact(b"Press any key to enter the REPL. Use CTRL-D to reload.\r\n")
        during = termios.tcgetattr(child.child_fd)
        assert not (during[3] & (termios.ICANON | termios.ECHO | termios.ISIG)), "terminal is not raw"
        child.send(b"\x03")  # a byte for the firmware, not SIGINT
        child.send(b"\x04")
        child.expect_exact(b"soft reboot\r\n")
        assert child.isalive()
        child.kill(signal.SIGTERM)
        child.expect(pexpect.EOF)
        child.close()
        assert child.exitstatus == 0, (child.exitstatus, child.signalstatus)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def test_help_and_bad_options(exe):
    out = subprocess.run([exe, "--help"], capture_output=True, text=True, timeout=10)
    assert out.returncode == 0 and "--console" in out.stdout and "--clock-scale" in out.stdout
    bad = subprocess.run([exe, "--console", "serial"], capture_output=True, text=True, timeout=10)
    assert bad.returncode == 2 and "tty or pty" in bad.stderr
    run = subprocess.run([exe, "run", "no-such-file.py"], capture_output=True, text=True, timeout=10)
    assert run.returncode == 2 and run.stderr == "ombrix run: can't open file 'no-such-file.py'\n"


def test_exit_on_eof_stops_when_the_host_closes(exe):
    board = Board(exe, extra_args=["--exit-on-eof"])
    expect_first_wait_text(board)
    board.disconnect()
    assert board.proc.wait(10) == 0
    assert board.stop() == 0


if __name__ == "__main__":
    run_tests(
        [
            test_wait_text_is_exact,
            test_kernel_log_has_heap_lines_and_flash_image_is_made,
            test_ctrl_d_reloads_and_reconnection_reprints,
            test_ctrl_c_is_a_byte_not_a_signal,
            test_tty_console_is_raw,
            test_help_and_bad_options,
            test_exit_on_eof_stops_when_the_host_closes,
        ]
    )
