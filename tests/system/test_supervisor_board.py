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
    return board.console.expect_exact([first_line, b"Running in safe mode"]) == 0


def test_run_reasons_and_previous_traceback(exe):
    board = UsbBoard(exe, files={"code.py": RELOADING})
    try:
        if not _runs_code(board, b"supervisor.RunReason.STARTUP\r\n"):
            print("skip test_run_reasons_and_previous_traceback: the board is in safe mode")
            return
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
        if not _runs_code(board, b"waiting\r\n"):
            print("skip test_autoreload_off_keeps_saves_from_restarting: the board is in safe mode")
            return
        dev, msc = board.attach()
        host = HostCopy(msc)
        host.put("code.py", b'print("saved")\n')
        host.write_back()
        board.expect_quiet(0.5)
        dev.close()
    finally:
        assert board.stop() == 0


if __name__ == "__main__":
    run_tests([
        test_run_reasons_and_previous_traceback,
        test_autoreload_off_keeps_saves_from_restarting,
    ])
