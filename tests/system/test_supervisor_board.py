"""The supervisor module on the board: run reasons across supervisor.reload() and a
REPL pass, the previous traceback, and supervisor.runtime.autoreload = False keeping
host saves from restarting the program. Needs a board that runs code.py."""

import time

from board_harness import run_tests
from usb_harness import HostCopy, UsbBoard

RELOADING = b"""import supervisor
r = supervisor.runtime.run_reason
print(r)
if r == supervisor.RunReason.STARTUP:
    supervisor.reload()
raise ValueError("boom")
"""


def _runs_code(board, first_line):
    shown = board.console.expect_exact([first_line, b"Running in safe mode"])
    assert shown == 0, "the board started in safe mode"


def test_run_reasons_and_previous_traceback(exe):
    board = UsbBoard(exe, files={"code.py": RELOADING})
    try:
        _runs_code(board, b"supervisor.RunReason.STARTUP\r\n")
        board.expect_bytes(b"soft reboot\r\n")
        board.expect_bytes(b"supervisor.RunReason.SUPERVISOR_RELOAD\r\n")
        board.expect_bytes(b"ValueError: boom\r\n")
        board.expect_bytes(b"Press any key")
        board.send(b"\r")
        board.expect_bytes(b">>> ")
        board.send(b"import supervisor; print(supervisor.get_previous_traceback())\r")
        shown = board.expect_bytes(b">>> ")
        assert b"Traceback (most recent call last):" in shown and b"ValueError: boom" in shown, shown
        board.send(b"\x04")
        board.expect_bytes(b"supervisor.RunReason.REPL_RELOAD\r\n")
    finally:
        assert board.stop() == 0


def test_autoreload_off_keeps_saves_from_restarting(exe):
    code = b'import supervisor\nsupervisor.runtime.autoreload = False\nprint("waiting")\nwhile True:\n    pass\n'
    board = UsbBoard(exe, files={"code.py": code})
    try:
        _runs_code(board, b"waiting\r\n")
        dev, msc = board.attach()
        host = HostCopy(msc)
        host.put("code.py", b'print("saved")\n')
        host.write_back()
        board.expect_quiet(0.5)
        dev.close()
    finally:
        assert board.stop() == 0


NEXT_CODE = b"""import supervisor
print("code.py runs")
supervisor.set_next_code_file("other.py", sticky_on_success=%s)
supervisor.reload()
"""
OTHER = b'print("other.py runs")\n'
WAIT = b"Press any key to enter the REPL. Use CTRL-D to reload.\r\n"


def _next_code_runs(exe, sticky):
    board = UsbBoard(exe, files={"code.py": NEXT_CODE % (b"True" if sticky else b"False"), "other.py": OTHER})
    try:
        _runs_code(board, b"code.py runs\r\n")
        board.expect_bytes(b"soft reboot\r\n")
        board.expect_bytes(b"other.py runs\r\n")
        board.expect_bytes(WAIT)
        # Ctrl-D reloads: the configuration was kept once (newly set); after a normal
        # end it is kept only by sticky_on_success.
        board.send(b"\x04")
        board.expect_bytes(b"soft reboot\r\n")
        return board.console.expect_exact([b"other.py runs\r\n", b"code.py runs\r\n"])
    finally:
        assert board.stop() == 0


def test_next_code_file_runs_once_unless_sticky(exe):
    assert _next_code_runs(exe, sticky=False) == 1
    assert _next_code_runs(exe, sticky=True) == 0


if __name__ == "__main__":
    run_tests([
        test_next_code_file_runs_once_unless_sticky,
        test_run_reasons_and_previous_traceback,
        test_autoreload_off_keeps_saves_from_restarting,
    ])
