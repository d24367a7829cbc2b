"""The console keeps up: a program printing 1 MiB in a loop at the prompt reaches
the terminal complete and in order, every line converted to CR LF."""

import os
import select
import time

from board_harness import Board, run_tests

PRESS_ANY_KEY = b"Press any key to enter the REPL. Use CTRL-D to reload.\r\n"
BANNER = b"\r\nCorvane Ombrix 10.3.0-alpha.3 on 2026-06-24; FRDM-RW612 with rw612\r\n>>> "
LINES = 16384  # 64 bytes each on the terminal: 1 MiB


def test_one_mebibyte_arrives_complete_and_in_order(exe):
    board = Board(exe, timeout=60)
    try:
        board.expect_bytes(PRESS_ANY_KEY)
        board.send(b"\r")
        board.expect_exactly(BANNER)
        command = b"for i in range(%d): print('%%06d' %% i, 'x' * 55)\r" % LINES
        board.send(command)
        board.expect_exactly(command[:-1] + b"\r\n... ")
        board.send(b"\r")
        board.expect_exactly(b"\r\n")
        expected = b"".join(b"%06d %s\r\n" % (i, b"x" * 55) for i in range(LINES)) + b">>> "
        assert len(expected) == LINES * 64 + 4
        fd = board.console.child_fd
        got = bytearray()
        deadline = time.monotonic() + 90
        while len(got) < len(expected) and time.monotonic() < deadline:
            r, _, _ = select.select([fd], [], [], 1.0)
            if r:
                got += os.read(fd, 65536)
        if bytes(got) != expected:
            for n, (a, b) in enumerate(zip(got, expected)):
                if a != b:
                    break
            else:
                n = min(len(got), len(expected))
            raise AssertionError("got %d of %d bytes; first difference at %d: %r"
                                 % (len(got), len(expected), n, bytes(got[n:n + 40])))
        board.expect_quiet()
    finally:
        assert board.stop() == 0


if __name__ == "__main__":
    run_tests([test_one_mebibyte_arrives_complete_and_in_order])
