"""Networking on the whole virtual board, typed at the REPL: Ctrl-C (0x03 on the
console) ends a blocking recv_into and a blocking accept with KeyboardInterrupt
and the REPL goes on; a Wi-Fi scan runs on the kernel clock; the radio's kernel-log
traces."""

import time

from board_harness import Board, run_tests
from net_support import Silent, tcp_server

PRESS_ANY_KEY = b"Press any key to enter the REPL. Use CTRL-D to reload.\r\n"
PROMPT = b">>> "


def repl(exe):
    board = Board(exe)
    board.expect_bytes(PRESS_ANY_KEY)
    board.send(b" ")
    board.expect_bytes(PROMPT)
    return board


def line(board, text):
    board.send(text.encode() + b"\r")
    return board.expect_bytes(PROMPT)


def interrupted_call(board, call):
    board.send(call.encode() + b"\r")
    board.expect_bytes(call.encode() + b"\r\n")
    time.sleep(0.3)
    board.expect_quiet(0.2)  # still waiting
    board.send(b"\x03")
    before = board.expect_bytes(PROMPT)
    assert b"KeyboardInterrupt" in before, before


def test_ctrl_c_ends_blocking_recv_and_accept(exe):
    with tcp_server(Silent) as srv:
        board = repl(exe)
        try:
            line(board, "import wifi, socketpool")
            line(board, "pool = socketpool.SocketPool(wifi.radio)")
            line(board, "s = pool.socket()")
            line(board, "s.connect(('127.0.0.1', %d))" % srv.port)
            interrupted_call(board, "s.recv_into(bytearray(8))")
            line(board, "l = pool.socket()")
            line(board, "l.bind(('127.0.0.1', 0))")
            line(board, "l.listen(1)")
            interrupted_call(board, "l.accept()")
            out = line(board, "print(s.send(b'still usable'))")
            assert b"12\r\n" in out, out
        finally:
            assert board.stop() == 0


def test_scan_and_host_name_on_the_board(exe):
    board = repl(exe)
    try:
        line(board, "import wifi")
        out = line(board, "print([n.ssid for n in wifi.radio.start_scanning_networks()])")
        assert b"['OmbrixLab', 'Workshop', 'CafeGuest', 'Library']\r\n" in out, out
        out = line(board, "print(wifi.radio.hostname)")
        assert b"omx-nxp_frdm_rw612-021122334455\r\n" in out, out
        assert "sta up 0 carrier 0 dormant 0" in board.kernel_log(), board.kernel_log()
    finally:
        assert board.stop() == 0


def test_scan_left_running_across_a_soft_reboot(exe):
    board = repl(exe)
    try:
        line(board, "import wifi")
        line(board, "it = wifi.radio.start_scanning_networks(start_channel=1, stop_channel=14)")
        line(board, "n = next(it)")
        board.send(b"\x04")
        board.expect_bytes(b"soft reboot\r\n")
        board.expect_bytes(PRESS_ANY_KEY)
        board.send(b" ")
        board.expect_bytes(PROMPT)
        # The radio forgot the program's scan: a new one starts and runs to the end.
        line(board, "import wifi")
        out = line(board, "print(len(list(wifi.radio.start_scanning_networks(start_channel=1, stop_channel=14))))")
        assert b"5\r\n" in out, out
        out = line(board, "print(wifi.radio.enabled)")
        assert b"True\r\n" in out, out
    finally:
        assert board.stop() == 0


if __name__ == "__main__":
    run_tests([test_ctrl_c_ends_blocking_recv_and_accept, test_scan_and_host_name_on_the_board,
               test_scan_left_running_across_a_soft_reboot])
