"""Programs on the virtual board's pins and buses, driven through the control socket:
a button, a blinking LED, an I2C register device, an SPI device at its own mode and
speed, the board UART on a pseudo-terminal and a rotary encoder."""

import os
import select
import time

from board_harness import run_tests
from world_harness import World

DEVICES = """
[[button]]
name = "sw2"
pin = "USER_SW2"

[[led]]
name = "led"
pin = "LED"

[[encoder]]
name = "knob"
pin_a = "D2"
pin_b = "D4"

[[i2c]]
address = 0x48
registers = [0x10, 0x20, 0x30, 0x40]

[[spi]]
name = "shifter"
cs = "D7"
mode = 3
max_frequency = 2000000
"""


def test_button_press_is_read(exe):
    w = World(exe, DEVICES, """
import sys, board, digitalio
b = digitalio.DigitalInOut(board.USER_SW2)
b.switch_to_input(pull=digitalio.Pull.UP)
print("released", b.value)
sys.stdin.readline()
print("pressed", b.value)
sys.stdin.readline()
print("released", b.value)
""")
    w.expect_line("released True")
    w.control("press sw2")
    assert w.control("get sw2") == "0"
    w.send("\n")
    w.expect_line("pressed False")
    w.control("release sw2")
    w.send("\n")
    w.expect_line("released True")
    status, _, err = w.finish()
    assert status == 0, err


def test_led_blinks_with_the_programmed_timing(exe):
    w = World(exe, DEVICES, """
import sys, board, digitalio, time
led = digitalio.DigitalInOut(board.LED)
led.switch_to_output(True)
for i in range(6):
    time.sleep(0.05)
    led.value = not led.value
print("done")
sys.stdin.readline()
""")
    w.expect_line("done")
    assert w.control("mode led") == "output"
    assert w.control("get led") == "1"
    changes = [(t, text) for t, text in w.trace() if text.startswith("gpio P0_12 ")]
    w.send("\n")
    w.finish()
    levels = [text[-1] for _, text in changes]
    assert levels == ["1", "0", "1", "0", "1", "0", "1"], changes
    gaps = [(b[0] - a[0]) / 1000 for a, b in zip(changes, changes[1:])]
    assert all(45 <= g <= 400 for g in gaps), gaps  # never early; late only under load


def test_i2c_registers_through_i2cdevice(exe):
    w = World(exe, DEVICES, """
import sys, board
from corvane_bus_device import I2CDevice
dev = I2CDevice(board.I2C(), 0x48)
buf = bytearray(4)
with dev:
    dev.write_then_readinto(bytes([0]), buf)
    print(buf.hex())
    dev.write(bytes([2, 0xAA, 0xBB]))
    dev.write_then_readinto(bytes([1]), buf, in_end=3)
    print(buf.hex())
    dev.write(bytes([9, 9, 0x77]), start=1)
    for expected in (5, 16):
        sys.stdin.readline()
        try:
            dev.readinto(buf)
        except OSError as e:
            print("errno", e.errno)
    dev.readinto(buf, start=1, end=2)
    print(buf.hex())
""")
    w.expect_line("10203040")
    w.expect_line("20aabb40")
    assert w.control("i2c 0x48 get 9") == "119"  # 0x77 written to register 9
    w.control("i2c 0x48 fail 1 5")
    w.send("\n")
    w.expect_line("errno 5")
    w.control("i2c 0x48 fail 1 16")
    w.send("\n")
    w.expect_line("errno 16")
    line = w.expect_line()
    status, _, err = w.finish()
    assert status == 0, err
    # The pointer stood after register 9: register 10 (0) lands in buf[1].
    assert line == "2000bb40", line


def test_spi_exchange_at_the_configured_mode_and_speed(exe):
    w = World(exe, DEVICES, """
import sys, board, digitalio
from corvane_bus_device import SPIDevice
cs = digitalio.DigitalInOut(board.D7)
good = SPIDevice(board.SPI(), cs, baudrate=1000000, polarity=1, phase=1, extra_clocks=9)
wrong_mode = SPIDevice(board.SPI(), cs, baudrate=1000000)
too_fast = SPIDevice(board.SPI(), cs, baudrate=4000000, polarity=1, phase=1)
for dev in (good, wrong_mode, too_fast, good):
    out = bytearray(4)
    with dev as spi:
        spi.write_readinto(bytes([0x11, 0x22, 0x33, 0x44]), out)
        print(out.hex(), spi.frequency)
sys.stdin.readline()
""")
    first = w.expect_line()
    assert first in ("00112233 1000000", "44112233 1000000"), first
    w.expect_line("00000000 1000000")
    w.expect_line("00000000 4000000")
    w.expect_line("00112233 1000000")
    trace = [text for _, text in w.trace() if text.startswith("spi") or text.startswith("gpio P0_06")]
    w.send("\n")
    w.finish()
    configs = [t for t in trace if t.startswith("spi configure")]
    assert configs[:3] == ["spi configure 1000000 Hz mode 3 bits 8", "spi configure 1000000 Hz mode 0 bits 8",
                           "spi configure 4000000 Hz mode 3 bits 8"], configs
    # After the first exchange: deselect, then the nine extra clocks as two 0xFF bytes
    # with nobody selected.
    i = trace.index("spi shifter tx 11 22 33 44 rx 00 11 22 33 (4)")
    assert trace[i + 1:i + 4] == ["gpio P0_06 1", "spi - tx ff rx ff (1)", "spi - tx ff rx ff (1)"], trace[i:i + 5]


def test_uart_echo_with_timeouts(exe):
    w = World(exe, DEVICES, """
import sys, board, time
uart = board.UART()
uart.timeout = 0.3
start = time.monotonic()
print("empty", uart.read(3), round(time.monotonic() - start, 1))
print("ready")
sys.stdin.readline()
data = uart.read(5)
uart.write(data.upper())
print("echoed", data)
uart.timeout = 0.2
print("again")
sys.stdin.readline()
start = time.monotonic()
print("short", uart.read(10), 0.15 < time.monotonic() - start < 2)
print("flood")
sys.stdin.readline()
print("waiting", uart.in_waiting)
print("kept", uart.read(uart.in_waiting) == bytes(range(128)))
print("ready again")
print("after", uart.read(3))
""")
    path = w.control("uart")
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
    try:
        w.expect_line(r"empty None (0\.[3-9]|1\.[0-9])")
        w.expect_line("ready")
        os.write(fd, b"hello")
        time.sleep(0.05)
        w.send("\n")
        w.expect_line("echoed b'hello'")
        got = b""
        deadline = time.monotonic() + 5
        while len(got) < 5 and time.monotonic() < deadline:
            if select.select([fd], [], [], 0.1)[0]:
                got += os.read(fd, 16)
        assert got == b"HELLO", got
        w.expect_line("again")
        os.write(fd, b"abc")
        time.sleep(0.05)
        w.send("\n")
        w.expect_line(r"short b'abc' True")
        # 200 bytes while the program does not read: the queue keeps 128, the rest
        # is dropped until a read makes room.
        w.expect_line("flood")
        os.write(fd, bytes(range(200)))
        time.sleep(0.3)
        w.send("\n")
        w.expect_line("waiting 128")
        w.expect_line("kept True")
        w.expect_line("ready again")
        os.write(fd, b"xyz")
        w.expect_line("after b'xyz'")
    finally:
        os.close(fd)
    status, _, err = w.finish()
    assert status == 0, err


def test_encoder_counts_both_ways_with_the_divisor(exe):
    w = World(exe, DEVICES, """
import sys, board, rotaryio
enc = rotaryio.IncrementalEncoder(board.D2, board.D4)
while True:
    line = sys.stdin.readline().strip()
    if line == "q":
        break
    if line:
        enc.divisor = int(line)
    print(enc.position)
""")
    def position(divisor=""):
        w.send(divisor + "\n")
        return int(w.expect_line())

    assert position() == 0
    w.control("turn knob 3")
    assert position() == 3
    w.control("turn knob -5")
    assert position() == -2
    w.control("edges knob 3")  # three of the four transitions of a step
    assert position() == -2
    w.control("edges knob 1")
    assert position() == -1
    w.control("edges knob -2")
    assert position("1") == -1  # the half step left stays in the sub-count
    w.control("edges knob -4")
    assert position() == -5, "divisor 1"
    assert position("2") == -5
    w.control("edges knob 6")  # three steps of two transitions
    assert position() == -2, "divisor 2"
    w.send("q\n")
    status, _, err = w.finish()
    assert status == 0, err


def test_ctrl_c_during_a_spi_transfer_waits_for_the_transfer(exe):
    # Each byte takes 1 ms, so the transfer runs about a second; SIGINT is Ctrl-C here.
    devices = DEVICES.replace('max_frequency = 2000000', 'max_frequency = 2000000\nbyte_time_us = 1000')
    w = World(exe, devices, """
import board, sys, time
spi = board.SPI()
spi.try_lock()
print("start")
try:
    try:
        spi.write(bytes(range(256)) * 4)
        print("finished")
    except OSError as e:
        print("OSError", e.errno, time.monotonic_ns() // 1000)
    time.sleep(1)
except KeyboardInterrupt:
    print("KeyboardInterrupt", time.monotonic_ns() // 1000, spi.try_lock())
spi.write(b"\\x01")
print("again")
sys.stdin.readline()
""")
    import signal
    w.expect_line("start")
    time.sleep(0.3)
    w.proc.send_signal(signal.SIGINT)
    # The transfer fails with OSError 5, and the pending KeyboardInterrupt follows at
    # once (here already in the handler).
    # (The program still holds the bus: its second try_lock fails.)
    line = w.expect_line(r"(OSError 5|KeyboardInterrupt) \d+( False)?")
    raised_at = int(line.split()[-2] if line.endswith("False") else line.split()[-1])
    if line.startswith("OSError"):
        w.expect_line(r"KeyboardInterrupt \d+ False")
    w.expect_line("again")
    spi_lines = [(t, text) for t, text in w.trace() if text.startswith("spi - ")]
    w.send("\n")
    w.finish()
    assert [text.endswith("(1024)") for _, text in spi_lines] == [True, False], spi_lines
    # The error came only once the driver had finished with the buffer (the trace's
    # time is in 100 us kernel ticks, the program's clock rounds them down a little).
    assert spi_lines[0][0] <= raised_at + 100, (spi_lines[0][0], raised_at)


def test_device_file_and_control_errors(exe):
    import subprocess
    import tempfile
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "devices.toml")
        for text, message in (('[[button]]\nname = "b"\npin = "P9_99"\n', "button #1: unknown pin 'P9_99'"),
                              ('[[i2c]]\naddress = 200\n', "i2c #1: address must be 0..0x7f"),
                              ('[[sdcard]]\nimage = "/nonexistent.img"\n', "sdcard #1: cannot open image"),
                              ('[[button]\n', "line 1")):
            with open(path, "w") as f:
                f.write(text)
            r = subprocess.run([exe, "run", "--devices", path, "-c", "print(1)"], capture_output=True, timeout=10)
            assert r.returncode == 2 and message in r.stderr.decode(), (text, r.returncode, r.stderr)
    # Sections of other subsystems ([wifi]) are left to them.
    w = World(exe, DEVICES + '\n[wifi]\nssid = "lab"\n', "import sys\nprint('up')\nsys.stdin.readline()\n")
    w.expect_line("up")
    for line, answer in (("bogus", "error unknown command 'bogus' (try help)"), ("press nobody", "error no button 'nobody'"),
                         ("get P7_00", "error unknown pin 'P7_00'"), ("set D3 sideways", "error level must be high, low or float"),
                         ("turn knob x", "error bad count"), ("i2c 0x11 get 0", "error no target at that address"),
                         ("sd sd insert", "error no card 'sd'"), ("get D3", "ok 0"), ("set D3 high", "ok"),
                         ("get D3", "ok 1"), ("mode D3", "ok input")):
        w.sock_file.write(line + "\n")
        w.sock_file.flush()
        got = w.sock_file.readline().rstrip("\n")
        assert got == answer, (line, got)
    w.send("\n")
    status, _, err = w.finish()
    assert status == 0, err


if __name__ == "__main__":
    run_tests([test_button_press_is_read, test_led_blinks_with_the_programmed_timing,
               test_i2c_registers_through_i2cdevice, test_spi_exchange_at_the_configured_mode_and_speed,
               test_uart_echo_with_timeouts, test_encoder_counts_both_ways_with_the_divisor,
               test_ctrl_c_during_a_spi_transfer_waits_for_the_transfer, test_device_file_and_control_errors])

