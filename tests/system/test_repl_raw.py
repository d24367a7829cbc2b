"""The raw REPL as host tools drive it: entering with Ctrl-A, the "OK" / output /
0x04 / error text / 0x04 / ">" exchange, soft reboot staying in the raw REPL, and
raw paste: a host-side client uploads a program of several kilobytes honouring
the 128-byte window and the firmware's 0x01 acknowledgements."""

import time

from board_harness import Board, run_tests

PRESS_ANY_KEY = b"Press any key to enter the REPL. Use CTRL-D to reload.\r\n"
BANNER = b"\r\nCorvane Ombrix 10.3.0-alpha.3 on 2026-06-24; FRDM-RW612 with rw612\r\n>>> "
RAW_BANNER = b"raw REPL; CTRL-B to exit\r\n>"


def raw_board(exe):
    board = Board(exe)
    board.expect_bytes(PRESS_ANY_KEY)
    board.send(b"\r")
    board.expect_exactly(BANNER)
    board.send(b"\x01")
    board.expect_exactly(b"\r\n" + RAW_BANNER)
    return board


def read_exact(board, n):
    got = b""
    deadline = time.monotonic() + board.timeout
    while len(got) < n and time.monotonic() < deadline:
        try:
            got += board.console.read_nonblocking(n - len(got), timeout=0.2)
        except Exception:
            pass
    return got


class RawPasteClient:
    """Uploads source with raw paste the way a host tool does: it never has more
    bytes outstanding than the window the firmware granted."""

    def __init__(self, board):
        self.board = board
        self.acks = 0

    def upload(self, source):
        b = self.board
        b.send(b"\x05A\x01")
        reply = read_exact(b, 2)
        assert reply == b"R\x01", reply
        header = read_exact(b, 3)
        window = header[0] | header[1] << 8
        assert header[2] == 1 and window == 128, header
        credit = window
        pos = 0
        while pos < len(source):
            while credit > 0 and pos < len(source):
                n = min(credit, len(source) - pos, 32)
                b.send(source[pos:pos + n])
                pos += n
                credit -= n
            # Wait for the firmware to grant more.
            while credit == 0:
                c = read_exact(b, 1)
                assert c == b"\x01", "expected a window acknowledgement, got %r" % c
                self.acks += 1
                credit += window
        # Late acknowledgements may still come before the end of input is seen.
        b.send(b"\x04")
        while True:
            c = read_exact(b, 1)
            if c == b"\x01":
                self.acks += 1
                continue
            assert c == b"\x04", "expected end of input, got %r" % c
            break


def big_program():
    lines = [b"total = 0"]
    for i in range(300):
        lines.append(b"v%03d = %d * 3  # a comment to make the line longer" % (i, i))
        lines.append(b"total += v%03d" % i)
    lines.append(b"print('total', total)")
    lines.append(b"print('ok')")
    return b"\n".join(lines) + b"\n"


def test_raw_exchange_output_and_error(exe):
    board = raw_board(exe)
    try:
        board.send(b"print(1)\x04")
        board.expect_exactly(b"OK1\r\n\x04\x04>")
        board.send(b"x = 6\r\nprint(x * 7)\r\n\x04")
        board.expect_exactly(b"OK42\r\n\x04\x04>")
        board.send(b"print('a')\nraise ValueError('bad')\x04")
        board.expect_exactly(b"OKa\r\n\x04Traceback (most recent call last):\r\n"
                             b'  File "<stdin>", line 2, in <module>\r\n'
                             b"ValueError: bad\r\n\x04>")
        board.send(b"junk\x03print(2)\x04")  # Ctrl-C empties the buffer
        board.expect_exactly(b"OK2\r\n\x04\x04>")
        board.send(b"\x01")  # Ctrl-A again: the banner again
        board.expect_exactly(RAW_BANNER)
        board.send(b"\x05B\x01")  # unsupported raw-paste request
        board.expect_exactly(b"R\x00>")
    finally:
        assert board.stop() == 0


def test_raw_soft_reboot_and_back_to_friendly(exe):
    board = raw_board(exe)
    try:
        board.send(b"y = 1\x04")
        board.expect_exactly(b"OK\x04\x04>")
        board.send(b"\x04")  # empty buffer: soft reboot, straight back to the raw REPL
        board.expect_exactly(b"OK\r\nsoft reboot\r\n" + RAW_BANNER)
        board.send(b"print(y)\x04")  # a fresh interpreter
        board.expect_exactly(b"OK\x04Traceback (most recent call last):\r\n"
                             b'  File "<stdin>", line 1, in <module>\r\n'
                             b"NameError: name 'y' isn't defined\r\n\x04>")
        board.send(b"\x02")
        board.expect_exactly(b"\r\n" + BANNER)
    finally:
        assert board.stop() == 0


def test_raw_paste_uploads_several_kilobytes(exe):
    board = raw_board(exe)
    try:
        source = big_program()
        assert len(source) > 8000
        client = RawPasteClient(board)
        client.upload(source)
        expected_total = sum(i * 3 for i in range(300))
        board.expect_exactly(b"total %d\r\nok\r\n\x04\x04>" % expected_total)
        # Every full window of 128 bytes was acknowledged.
        assert client.acks == len(source) // 128, (client.acks, len(source))
        # A syntax error in the upload: error text between the two 0x04.
        client.upload(b"print('x'\n")
        out = board.expect_bytes(b"\x04>")
        assert out.startswith(b"\x04Traceback (most recent call last):\r\n"), out
        assert b"SyntaxError" in out, out
        # Ctrl-C during an upload abandons it with a KeyboardInterrupt.
        board.send(b"\x05A\x01")
        assert read_exact(board, 5) == b"R\x01\x80\x00\x01"
        board.send(b"print('never')\n\x03")
        board.expect_exactly(b"\x04\x04KeyboardInterrupt: \r\n\x04>")
    finally:
        assert board.stop() == 0


if __name__ == "__main__":
    run_tests([
        test_raw_exchange_output_and_error,
        test_raw_soft_reboot_and_back_to_friendly,
        test_raw_paste_uploads_several_kilobytes,
    ])
