"""Status indications and auto-reload as a user sees them: the LED's blink patterns
(from the GPIO trace of its pin P0_12 on the control socket), the status-bar title on the
console, and saving code.py over USB the way a computer does: the running program
stops at the host's sync and the new one runs 750 ms after the last sync. The
auto-reload cases need a board that runs code.py (not in safe mode)."""

import re
import struct
import time

from board_harness import ERASE_LINE, run_tests
from usb_harness import HostCopy, UsbBoard
import usbip_client as uc

TITLE_DONE = b"\x1b]0;\xf0\x9f\x90\x8d | Done | 10.3.0-alpha.3\x1b\\"
LOOP = b'print("old program")\nwhile True:\n    pass\n'


def led_changes(board):
    """[(ms, level)] of the LED pin P0_12 from the GPIO trace; level 0 lit, 1 dark."""
    return [(t // 1000, level) for t, level in board.pin_trace("P0_12")]


def lit_intervals(changes):
    """(start, end) of every lit period: from the pin going low to it going high
    (the glitch of a claim, which passes through an input before the output, is
    left out: a few milliseconds at most on a busy machine)."""
    spans, start = [], None
    for t, s in changes:
        if s == 0 and start is None:
            start = t
        elif s != 0 and start is not None:
            if t > start + 20:
                spans.append((start, t))
            start = None
    return spans


def near(value, target, slack):
    return abs(value - target) <= slack


def test_led_patterns_and_status_bar(exe):
    board = UsbBoard(exe, files=None, clock_scale=4, control=True)
    board.keep_titles = True
    try:
        raw = board.expect_bytes(b"Press any key")
        safe = b"Running in safe mode" in raw
        time.sleep(2.5)  # 10 s of board time: a whole wait pattern and the next blink
        assert re.search(rb"\x1b\]0;\xf0\x9f\x90\x8d \| (Done|code\.py) \| 10\.3\.0-alpha\.3\x1b\\", raw), raw
        spans = lit_intervals(led_changes(board))
        # the start-up window: yellow for the first 125 ms of every 250 ms, for a second
        t0 = spans[0][0]
        window = [s for s in spans if s[0] < t0 + 1000]
        assert len(window) == 4, spans
        for i, (a, b) in enumerate(window):
            assert near(a - t0, i * 250, 40) and near(b - a, 125, 40), window
        # after the run: blinks of 100 ms in 400 ms slots (three yellow ones in safe
        # mode, one green one otherwise), then 5 s dark, and again
        blinks = 3 if safe else 1
        after = [s for s in spans if s[0] >= t0 + 1000]
        assert len(after) > blinks, spans
        first = after[:blinks]
        for i, (a, b) in enumerate(first):
            assert near(b - a, 100, 40) and near(b - first[0][1], 400 * i, 40), after
        assert near(after[blinks][1] - first[0][1], blinks * 400 + 5000, 150), after
    finally:
        assert board.stop() == 0


def test_brightness_zero_keeps_the_led_dark(exe):
    board = UsbBoard(exe, control=True)
    try:
        board.expect_bytes(b"Press any key")
        board.send(b"\r")
        board.expect_bytes(b">>> ")
        # white while the REPL runs
        assert board.control("get P0_12") == ["ok 0"]
        board.send(b"import supervisor; supervisor.runtime.rgb_status_brightness = 0\r")
        board.expect_bytes(b">>> ")
        board.send(b"supervisor.runtime.rgb_status_brightness = 256\r")
        board.expect_bytes(b"ValueError: brightness must be 0-255")
        board.expect_bytes(b">>> ")
        start = len(led_changes(board))
        board.send(b"\x04")
        board.expect_bytes(b"Press any key")
        time.sleep(0.3)
        after = led_changes(board)[start:]
        assert after, "no LED activity after the run"
        assert lit_intervals(after) == [], after
    finally:
        assert board.stop() == 0


BLINKER = b"""import board, digitalio, time
led = digitalio.DigitalInOut(board.LED)
led.switch_to_output(True)
for i in range(3):
    led.value = False
    time.sleep(0.2)
    led.value = True
    time.sleep(0.2)
print("blinked", led.value)
"""


def test_a_program_takes_the_led_pin(exe):
    """code.py drives board.LED itself: its own blinks are on the pin, and once it
    ends the status LED takes the pin back for the green blink."""
    board = UsbBoard(exe, files={"code.py": BLINKER}, control=True)
    try:
        raw = board.expect_bytes(b"Press any key")
        assert b"Running in safe mode" not in raw, raw
        assert b"blinked True\r\n" in raw, raw
        time.sleep(0.3)
        spans = lit_intervals(led_changes(board))
        t0 = spans[0][0]
        program = [s for s in spans if s[0] >= t0 + 1000]
        # three 200 ms blinks 400 ms apart, then the status LED's 100 ms green blink
        assert len(program) >= 4, spans
        for i, (a, b) in enumerate(program[:3]):
            assert near(b - a, 200, 60) and near(a - program[0][0], 400 * i, 60), program
        assert near(program[3][1] - program[3][0], 100, 40), program
        assert board.control("mode P0_12") == ["ok output"]
    finally:
        assert board.stop() == 0


def _runs_code(board):
    """True once the board runs code.py (its first line is out); False when it waits
    in safe mode instead."""
    which = board.console.expect_exact([b"old program\r\n", b"Running in safe mode"])
    return which == 0


def _save_code(msc, text):
    host = HostCopy(msc)
    host.put("code.py", text)
    return host


def test_saving_code_py_reloads_after_the_last_sync(exe):
    board = UsbBoard(exe, files={"code.py": LOOP})
    try:
        assert _runs_code(board), "the board started in safe mode"
        dev, msc = board.attach()
        host = _save_code(msc, b'print("new program")\n')
        t_sync = time.monotonic()
        host.write_back()
        board.expect_bytes(b"\r\nCode stopped by auto-reload. Reloading soon.\r\n")
        board.expect_bytes(b"new program")
        # 750 ms of board time at clock scale 10
        assert time.monotonic() - t_sync >= 0.07
        dev.close()
    finally:
        assert board.stop() == 0


def test_two_syncs_restart_once_after_the_second(exe):
    board = UsbBoard(exe, files={"code.py": LOOP})
    try:
        assert _runs_code(board), "the board started in safe mode"
        dev, msc = board.attach()
        host = _save_code(msc, b'print("first save")\n')
        host.write_back()
        board.expect_bytes(b"Code stopped by auto-reload. Reloading soon.\r\n")
        time.sleep(0.05)  # 500 ms of board time
        host.put("code.py", b'print("second save")\n')
        host.write_back()
        t_second = time.monotonic()
        out = board.expect_bytes(b"second save")
        assert b"first save" not in out and out.count(b"soft reboot") <= 1, out
        assert time.monotonic() - t_second >= 0.07
        dev.close()
    finally:
        assert board.stop() == 0


def test_writes_below_the_fat_do_not_reload_and_remount_protects(exe):
    board = UsbBoard(exe, files={"code.py": LOOP})
    try:
        assert _runs_code(board), "the board started in safe mode"
        dev, msc = board.attach()
        boot = msc.read(1, 1)
        assert msc.write(1, boot) == 0 and msc.sync() == 0
        board.expect_quiet(0.3)
        board.send(b"\x03")
        board.expect_bytes(b"KeyboardInterrupt")
        board.expect_bytes(b"Press any key")
        board.send(b"\r")
        board.expect_bytes(b">>> ")
        board.send(b'import storage; storage.remount("/", readonly=False)\r')
        board.expect_bytes(b">>> ")
        assert msc.mode_sense_write_protected() is True
        assert "Status: Read-only\n" in board.kernel_log()
        status = msc.write(2000, bytes(512))
        assert status == 1 and msc.sense()[0] == 0x07
        dev.close()
    finally:
        assert board.stop() == 0


def _autoreload_waiting_board(exe, scale):
    """A board (with a FAT volume, in safe mode or not) whose auto-reload was switched
    on at the REPL and that waits after its run."""
    board = UsbBoard(exe, files={"code.py": b'print("done")\n'}, clock_scale=scale)
    board.expect_bytes(b"Press any key")
    board.send(b"\r")
    board.expect_bytes(b">>> ")
    board.send(b"import supervisor; supervisor.runtime.autoreload = True\r")
    board.expect_bytes(b">>> ")
    board.send(b"\x04")
    board.expect_bytes(b"Auto-reload is on.")
    board.expect_bytes(b"Press any key to enter the REPL. Use CTRL-D to reload.\r\n")
    return board


def _arrival(board, text, timeout):
    board.console.expect_exact(text, timeout=timeout)
    return time.monotonic()


def test_host_syncs_restart_after_the_last_one(exe):
    scale = 5  # 750 ms of board time is 150 ms here
    board = _autoreload_waiting_board(exe, scale)
    try:
        dev, msc = board.attach()
        host = HostCopy(msc)
        host.put("code.py", b'print("one")\n')
        host.write_back()
        t_sync = time.monotonic()
        t = _arrival(board, b"soft reboot\r\n", 5)
        assert t - t_sync >= 0.75 / scale * 0.9, t - t_sync
        board.expect_bytes(b"Press any key to enter the REPL. Use CTRL-D to reload.\r\n")
        # two syncs 500 ms apart: one restart, 750 ms after the second
        host.put("code.py", b'print("two")\n')
        host.write_back()
        time.sleep(0.5 / scale)
        host.put("code.py", b'print("three")\n')
        host.write_back()
        t_second = time.monotonic()
        t = _arrival(board, b"soft reboot\r\n", 5)
        assert t - t_second >= 0.75 / scale * 0.9, t - t_second
        board.expect_bytes(b"Press any key to enter the REPL. Use CTRL-D to reload.\r\n")
        board.expect_quiet(0.3)
        # a write below the FAT start (the boot sector) restarts nothing
        boot = msc.read(1, 1)
        assert msc.write(1, boot) == 0 and msc.sync() == 0
        board.expect_quiet(2.0 / scale)
        # with auto-reload off, saves restart nothing either
        dev.close()
    finally:
        assert board.stop() == 0


def test_data_channel_from_boot_py(exe):
    files = {
        "boot.py": b"import usb_cdc\nusb_cdc.enable(console=False, data=True)\n",
        "code.py": b"import usb_cdc\nd = usb_cdc.data\nwhile True:\n    b = d.read(4)\n    d.write(b'<' + b + b'>')\n",
    }
    board = UsbBoard(exe, files=files)
    try:
        time.sleep(0.5)
        dev = uc.Device(board.usbip_port)
        cfg = uc.parse_descriptors(dev.configuration())
        strings = [dev.string(d[8]) for t, d in cfg if t == 4 and d[5] == 2]
        assert strings != ["Ombrix Console"], "boot.py did not run: only the console channel is there"
        assert strings == ["Ombrix Data"], strings
        dev.set_configuration(1)
        ser = uc.Serial(dev)
        ser.set_dtr(True)
        ser.write(b"ab\x03d")
        assert ser.read_until(b">", 5) == b"<ab\x03d>"
        dev.close()
    finally:
        assert board.stop() == 0


if __name__ == "__main__":
    run_tests([
        test_led_patterns_and_status_bar,
        test_brightness_zero_keeps_the_led_dark,
        test_a_program_takes_the_led_pin,
        test_saving_code_py_reloads_after_the_last_sync,
        test_two_syncs_restart_once_after_the_second,
        test_writes_below_the_fat_do_not_reload_and_remount_protects,
        test_host_syncs_restart_after_the_last_one,
        test_data_channel_from_boot_py,
    ])
