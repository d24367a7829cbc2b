"""The board's USB device over USB/IP: the composite device's descriptors, the
mass-storage drive over SCSI (partition record, volume, host writes the way a
computer makes them), the CDC console, Debian's usbip tool, and malformed input
that must get the protocols' error answers while the board and volume survive."""

import os
import re
import socket
import struct
import subprocess
import time

from board_harness import ERASE_LINE, run_tests
from usb_harness import VOLUME_BLOCKS, HostCopy, UsbBoard
import usbip_client as uc

CODE = b'print("hello from code.py")\n'


def test_device_descriptors_and_strings(exe):
    board = UsbBoard(exe)
    try:
        board.expect_bytes(b"Press any key")
        devs = uc.devlist(board.usbip_port)
        assert len(devs) == 1, devs
        d = devs[0]
        assert (d["busid"], d["idVendor"], d["idProduct"], d["bcdDevice"]) == ("1-1", 0x1209, 0x000C, 0x0404), d
        assert d["class"] == (0xEF, 0x02, 0x01) and d["bNumConfigurations"] == 1, d
        assert d["interfaces"] == [(2, 2, 0), (0x0A, 0, 0), (8, 6, 0x50)], d
        dev = uc.Device(board.usbip_port)
        desc = dev.get_descriptor(1, 0, 18)
        (length, dtype, bcd_usb, cls, sub, proto, ep0, vid, pid, rel, i_mfr, i_prod, i_serial, n_cfg) = struct.unpack(
            "<BBHBBBBHHHBBBB", desc)
        assert (length, dtype, bcd_usb, cls, sub, proto, ep0) == (18, 1, 0x0200, 0xEF, 0x02, 0x01, 64)
        assert (vid, pid, rel, i_serial, n_cfg) == (0x1209, 0x000C, 0x0404, 0, 1)
        assert dev.string(i_mfr) == "NXP Semiconductors"
        assert dev.string(i_prod) == "FRDM-RW612"
        lang = dev.get_descriptor(3, 0, 255, 0)
        assert lang == b"\x04\x03\x09\x04", lang
        cfg = dev.configuration()
        parts = uc.parse_descriptors(cfg)
        assert cfg[1] == 2 and cfg[4] == 3 and cfg[5] == 1 and cfg[7] == 0x80 and cfg[8] == 0x64, cfg[:9].hex()
        assert dev.string(cfg[6]) == "HS Configuration"
        other = dev.get_descriptor(7, 0, 255)
        assert other[1] == 7 and other[7] == 0x80 and other[8] == 0x64
        assert dev.string(other[6]) == "FS Configuration"
        qual = dev.get_descriptor(6, 0, 10)
        assert qual[:8] == bytes([10, 6, 0x00, 0x02, 0xEF, 0x02, 0x01, 64]), qual.hex()
        ifaces = [p for t, p in parts if t == 4]
        iads = [p for t, p in parts if t == 11]
        assert [(i[2], i[5], i[6], i[7]) for i in ifaces] == [(0, 2, 2, 0), (1, 0x0A, 0, 0), (2, 8, 6, 0x50)]
        assert len(iads) == 1 and iads[0][2:4] == bytes([0, 2]) and dev.string(iads[0][7]) == "Ombrix Console"
        assert dev.string(ifaces[0][8]) == "Ombrix Console"
        bulk = [p for t, p in parts if t == 5 and p[3] == 2]
        assert len(bulk) == 4 and all(struct.unpack("<H", p[4:6])[0] == 512 for p in bulk)
        assert dev.control(0x80, 0, 0, 0, 2) == b"\x00\x00"  # bus powered, no remote wake-up
        assert dev.control(0x80, 8, 0, 0, 1) == b"\x00"
        dev.set_configuration(1)
        assert dev.control(0x80, 8, 0, 0, 1) == b"\x01"
        msc = uc.MassStorage(dev)
        inq = msc.inquiry()
        assert inq[0] == 0 and inq[1] == 0x80
        assert inq[8:16] == b"Zephyr  " and inq[16:32] == b"FlashDisk       " and inq[32:36] == b"0.00", inq
        assert dev.control(0xA1, 0xFE, 0, 2, 1) == b"\x00"  # one LUN
        dev.close()
        log = board.kernel_log()
        for line in ["Initializing USB", "Adding language descriptor", "Adding High-Speed configuration",
                     "Registering High-Speed cdc_acm class", "Registered MSC class for high speed",
                     "Adding Full-Speed configuration", "Registering Full-Speed cdc_acm class",
                     "Setting self powered", "Registering callback", "usbd_init", "USB initialized", "usbd enabled"]:
            assert line + "\n" in log, line
    finally:
        assert board.stop() == 0


def test_usbip_tool_lists_the_device(exe):
    board = UsbBoard(exe)
    try:
        board.expect_bytes(b"Press any key")
        r = subprocess.run(["usbip", "--tcp-port", str(board.usbip_port), "list", "-r", "127.0.0.1"],
                           capture_output=True, text=True, timeout=10)
        assert r.returncode == 0, r.stderr
        assert "1-1:" in r.stdout and "(1209:000c)" in r.stdout, r.stdout
        for triple in ["(ef/02/01)", "(02/02/00)", "(0a/00/00)", "(08/06/50)"]:
            assert triple in r.stdout, r.stdout
    finally:
        assert board.stop() == 0


def test_partition_record_volume_and_host_write(exe):
    board = UsbBoard(exe, files={"code.py": CODE})
    try:
        board.expect_bytes(b"Press any key")
        dev, msc = board.attach()
        assert msc.test_unit_ready() == 0
        count, size = msc.capacity()
        assert (count, size) == (VOLUME_BLOCKS + 1, 512)
        mbr = msc.read(0, 1)
        assert mbr[446] == 0 and mbr[447:450] == b"\xff\xff\xff" and mbr[450] == 0x06
        assert mbr[451:454] == b"\xff\xff\xff" and struct.unpack("<II", mbr[454:462]) == (1, VOLUME_BLOCKS)
        assert mbr[510:512] == b"\x55\xaa" and mbr[:446] == bytes(446)
        assert msc.mode_sense_write_protected() is False
        host = HostCopy(msc)
        assert "CODE.PY" in host.listing().upper(), host.listing()
        assert host.original[43:54] == b"OMBRIXDSK  "
        # save a new code.py the way a computer does
        host.put("code.py", b'print("new program")\n')
        written = host.write_back()
        assert written, "nothing changed"
        again = HostCopy(msc)
        assert again.original == host.original, "the drive does not hold what was written"
        dev.close()
    finally:
        assert board.stop() == 0


def test_scsi_errors_are_reported(exe):
    board = UsbBoard(exe, files={"code.py": CODE})
    try:
        board.expect_bytes(b"Press any key")
        dev, msc = board.attach()
        status, _, _ = msc.command(bytes([0xC5, 0, 0, 0, 0, 0]))  # unknown command
        assert status == 1 and msc.sense() == (0x05, 0x20, 0)
        # a read past the end
        status, _, _ = msc.command(struct.pack(">BBIBHB", 0x28, 0, VOLUME_BLOCKS, 0, 2, 0), 1024)
        assert status == 1 and msc.sense() == (0x05, 0x21, 0)
        status, _, _ = msc.command(struct.pack(">BBIBHB", 0x2A, 0, 0xFFFFFFFF, 0, 1, 0), data_out=bytes(512))
        assert status == 1 and msc.sense() == (0x05, 0x21, 0)
        # INQUIRY with vital product data is refused
        status, _, _ = msc.command(bytes([0x12, 1, 0x80, 0, 36, 0]), 36)
        assert status == 1 and msc.sense() == (0x05, 0x24, 0)
        # the host asks for more than a reply holds: short data and the residue
        status, residue, data = msc.command(bytes([0x12, 0, 0, 0, 36, 0]), 96)
        assert status == 0 and len(data) == 36 and residue == 60
        # a data-in command announced as data-out: phase error
        status, _, _ = msc.command(bytes([0x12, 0, 0, 0, 36, 0]), data_out=bytes(36))
        assert status == 2
        # an invalid command block wrapper stalls until the reset recovery
        dev.transfer(msc.ep_out, 0, data=b"USBC" + bytes(27))
        try:
            dev.transfer(msc.ep_in & 0x0F, 1, 13)
            raise AssertionError("no stall after an invalid wrapper")
        except uc.Stall:
            pass
        dev.clear_halt(msc.ep_in)
        try:
            dev.transfer(msc.ep_in & 0x0F, 1, 13)
            raise AssertionError("the stall ended before the reset")
        except uc.Stall:
            pass
        msc.reset_recovery()
        assert msc.test_unit_ready() == 0
        # requests the device does not know are stalled
        try:
            dev.control(0x80, 6, 0x2200, 0, 64)
            raise AssertionError("unknown descriptor was answered")
        except uc.Stall:
            pass
        dev.close()
    finally:
        assert board.stop() == 0


def _raw(port):
    return socket.create_connection(("127.0.0.1", port), timeout=5)


def _closed(sock):
    sock.settimeout(3)
    try:
        while True:
            if not sock.recv(4096):
                return True
    except (ConnectionResetError, socket.timeout):
        return False


def test_malformed_usbip_and_vanishing_clients(exe):
    board = UsbBoard(exe, files={"code.py": CODE})
    try:
        board.expect_bytes(b"Press any key")
        port = board.usbip_port
        # an unknown operation, a bad version, an unknown command after import, a
        # transfer length beyond the limit: the server closes the connection
        s = _raw(port)
        s.sendall(struct.pack(">HHI", 0x0111, 0x1234, 0))
        assert _closed(s)
        s = _raw(port)
        s.sendall(struct.pack(">HHI", 0x0999, 0x8005, 0))
        assert _closed(s)
        s = _raw(port)
        s.sendall(struct.pack(">HHI32s", 0x0111, 0x8003, 0, b"9-9"))
        version, code, status = struct.unpack(">HHI", s.recv(8))
        assert (code, status) == (0x0003, 1)
        s.close()
        dev = uc.Device(port)
        busy = None
        try:
            uc.Device(port, wait_free=0)
        except uc.UsbError as e:
            busy = e.status
        assert busy == 1, "a second importer was accepted"
        dev.sock.sendall(struct.pack(">IIIII", 7, 1, dev.devid, 0, 0) + bytes(28))
        assert _closed(dev.sock)
        dev = uc.Device(port)
        dev.sock.sendall(struct.pack(">IIIIIIIIII8s", 1, 1, dev.devid, 0, 2, 0, 0x7FFFFFFF, 0, 0, 0, bytes(8)))
        assert _closed(dev.sock)
        # requests that pile up beyond what a host keeps waiting end the session
        dev = uc.Device(port)
        dev.set_configuration(1)
        for _ in range(70):
            dev.submit(1, 1, 16)  # the console channel's notification endpoint never answers
        assert _closed(dev.sock)
        # a request for another device and a transfer to a missing endpoint get errors
        dev = uc.Device(port)
        dev.set_configuration(1)
        seq = dev.submit(0, 1, 18, setup=struct.pack("<BBHHH", 0x80, 6, 0x100, 0, 18), devid=0x50005)
        assert dev.wait(seq, True)[0] == -19
        try:
            dev.transfer(9, 1, 64)
            raise AssertionError("missing endpoint answered")
        except uc.UsbError as e:
            assert e.status == -19
        # a client that vanishes in the middle of a write
        msc = uc.MassStorage(dev)
        before = msc.read(1, 64)
        cbw = struct.pack("<IIIBBB", 0x43425355, 9, 64 * 512, 0, 0, 10) + struct.pack(">BBIBHB", 0x2A, 0, 1, 0, 64, 0).ljust(16, b"\0")
        dev.transfer(msc.ep_out, 0, data=cbw)
        dev.submit(msc.ep_out, 0, data=b"\xAA" * (8 * 512))
        time.sleep(0.1)
        dev.sock.close()
        time.sleep(0.3)
        # the board lives on and the volume is intact
        dev, msc = board.attach()
        assert msc.test_unit_ready() == 0
        assert msc.read(1, 1)[510:512] == b"\x55\xaa"
        assert msc.read(1, 64)[0:512] == before[0:512]
        HostCopy(msc)
        dev.close()
        board.send(b"\r")
        board.expect_bytes(b">>> ")
    finally:
        assert board.stop() == 0


def test_console_over_usb(exe):
    board = UsbBoard(exe)
    try:
        board.expect_bytes(b"Press any key")
        dev, msc = board.attach()
        # a host that only uses the drive leaves the console on the terminal
        board.send(b"\x04")
        board.expect_bytes(b"soft reboot\r\n")
        board.expect_bytes(b"Press any key")
        # the terminal goes away and a terminal opens the USB serial port
        board.disconnect()
        time.sleep(0.3)
        ser = uc.Serial(dev)
        ser.set_dtr(True)
        got = ser.read_until(b"Press any key to enter the REPL. Use CTRL-D to reload.\r\n")
        assert ERASE_LINE + b"Auto-reload is" in got, got
        ser.write(b"x")
        got = ser.read_until(b">>> ")
        assert b"Corvane Ombrix 10.3.0-alpha.3" in got, got
        ser.write(b"import usb_cdc\r")
        ser.read_until(b">>> ")
        ser.write(b"print(usb_cdc.console.connected, usb_cdc.data)\r")
        got = ser.read_until(b">>> ")
        assert b"True None\r\n" in got, got
        ser.write(b"print(1+1)\r")
        got = ser.read_until(b">>> ")
        assert b"2\r\n" in got, got
        # the status bar title reaches the connected console
        ser.write(b"\x04")
        got = ser.read_until(b"soft reboot")
        dev.close()
        # with the host gone the console is the terminal again
        time.sleep(0.2)
        board.connect()
        board.send(b"\r")
        board.expect_bytes(b">>> ")
    finally:
        assert board.stop() == 0


if __name__ == "__main__":
    run_tests([
        test_device_descriptors_and_strings,
        test_usbip_tool_lists_the_device,
        test_partition_record_volume_and_host_write,
        test_scsi_errors_are_reported,
        test_malformed_usbip_and_vanishing_clients,
        test_console_over_usb,
    ])
