"""The whole virtual board with a device file and a control socket: the REPL reads a
button pressed from outside and lights the LED, which the control socket reads back."""

import os
import shutil
import socket
import tempfile
import time

from board_harness import Board, run_tests

PRESS_ANY_KEY = b"Press any key to enter the REPL. Use CTRL-D to reload.\r\n"
PROMPT = b">>> "


def control(sock_file, line):
    sock_file.write(line + "\n")
    sock_file.flush()
    answer = sock_file.readline().strip()
    assert answer.startswith("ok"), (line, answer)
    return answer[3:]


def test_repl_reads_a_button_and_drives_the_led(exe):
    folder = tempfile.mkdtemp(prefix="ombrix-hw-")
    devices = os.path.join(folder, "devices.toml")
    with open(devices, "w") as f:
        f.write('[[button]]\nname = "sw2"\npin = "USER_SW2"\n\n[[led]]\nname = "led"\npin = "LED"\n\n'
                '[[encoder]]\nname = "knob"\npin_a = "D2"\npin_b = "D4"\n')
    path = os.path.join(folder, "control")
    board = Board(exe, extra_args=["--devices", devices, "--control", path])
    try:
        board.expect_bytes(PRESS_ANY_KEY)
        board.send(b" ")
        board.expect_bytes(PROMPT)
        sock = socket.socket(socket.AF_UNIX)
        sock.connect(path)
        f = sock.makefile("rw")
        control(f, "press sw2")
        board.send(b"import board, digitalio\r")
        board.expect_bytes(PROMPT)
        board.send(b"b = digitalio.DigitalInOut(board.USER_SW2); b.switch_to_input(digitalio.Pull.UP); b.value\r")
        board.expect_bytes(b"False\r\n" + PROMPT)
        control(f, "release sw2")
        board.send(b"b.value\r")
        board.expect_bytes(b"True\r\n" + PROMPT)
        board.send(b"led = digitalio.DigitalInOut(board.LED); led.switch_to_output(False)\r")
        board.expect_bytes(PROMPT)
        assert control(f, "mode led") == "output" and control(f, "get led") == "0"
        board.send(b"led.value = True\r")
        board.expect_bytes(PROMPT)
        assert control(f, "get led") == "1"
        # An encoder left running when the program ends is released at the soft
        # reboot: turning the knob afterwards must not reach the freed object.
        board.send(b"import rotaryio; enc = rotaryio.IncrementalEncoder(board.D2, board.D4)\r")
        board.expect_bytes(PROMPT)
        control(f, "turn knob 2")
        board.send(b"enc.position\r")
        board.expect_bytes(b"2\r\n" + PROMPT)
        board.send(b"\x04")
        board.expect_bytes(b"soft reboot\r\n")
        board.expect_bytes(PRESS_ANY_KEY)
        for i in range(3):
            control(f, "turn knob 5")
        board.send(b" ")
        board.expect_bytes(PROMPT)
        board.send(b"import board, rotaryio; enc = rotaryio.IncrementalEncoder(board.D2, board.D4)\r")
        board.expect_bytes(PROMPT)
        control(f, "turn knob -3")
        board.send(b"enc.position\r")
        board.expect_bytes(b"-3\r\n" + PROMPT)
        assert board.alive()
        sock.close()
    finally:
        board.stop()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    run_tests([test_repl_reads_a_button_and_drives_the_led])
