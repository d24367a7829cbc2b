"""The [wifi] section of a device file sets the networks the simulated radio hears,
on the board and under `ombrix run`; a malformed section stops the program before
it starts, with the reason on stderr."""

import os
import subprocess
import sys
import tempfile

from board_harness import Board, run_tests

DEVICES = """\
[wifi]
channel_scan_ms = 5

[[wifi.network]]
ssid = "HomeNet"
bssid = "02:00:00:00:00:01"
channel = 6
rssi = -40

[[wifi.network]]
ssid = "Cafe"
bssid = "02:00:00:00:00:02"
channel = 1
rssi = -70
"""

SCAN = ("import wifi\n"
        "for n in wifi.radio.start_scanning_networks():\n"
        "    print(n.ssid, n.channel, n.rssi)\n"
        "wifi.radio.stop_scanning_networks()\n")


def device_file(text):
    fd, path = tempfile.mkstemp(suffix=".toml")
    with os.fdopen(fd, "w") as f:
        f.write(text)
    return path


def test_run_scans_the_networks_of_the_device_file(exe):
    path = device_file(DEVICES)
    try:
        out = subprocess.run([exe, "run", "--devices", path, "-c", SCAN], capture_output=True, timeout=30)
        assert out.returncode == 0, out
        assert sorted(out.stdout.splitlines()) == [b"Cafe 1 -70", b"HomeNet 6 -40"], out.stdout
    finally:
        os.unlink(path)


def test_malformed_wifi_section_stops_the_program(exe):
    path = device_file("[wifi]\nchannel_scan_ms = 0\n")
    try:
        out = subprocess.run([exe, "run", "--devices", path, "-c", "print('ran')"], capture_output=True, timeout=30)
        assert out.returncode != 0, out
        assert out.stdout == b"", out.stdout
        assert b"channel_scan_ms must be 1-60000" in out.stderr, out.stderr
    finally:
        os.unlink(path)


def test_board_scans_the_networks_of_the_device_file(exe):
    path = device_file(DEVICES)
    board = Board(exe, extra_args=("--devices", path))
    try:
        board.expect_bytes(b"Press any key to enter the REPL. Use CTRL-D to reload.\r\n")
        board.send(b" ")
        board.expect_bytes(b">>> ")
        board.send(b"import wifi\r")
        board.expect_bytes(b">>> ")
        board.send(b"print(sorted(n.ssid for n in wifi.radio.start_scanning_networks()))\r")
        out = board.expect_bytes(b">>> ")
        assert b"['Cafe', 'HomeNet']\r\n" in out, out
    finally:
        assert board.stop() == 0
        os.unlink(path)


if __name__ == "__main__":
    run_tests([test_run_scans_the_networks_of_the_device_file, test_malformed_wifi_section_stops_the_program,
               test_board_scans_the_networks_of_the_device_file])
