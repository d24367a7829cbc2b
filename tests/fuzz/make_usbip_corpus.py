"""Writes the seed inputs of fuzz_usbip (tests/fuzz/corpus_usbip): handshakes and
imported sessions with control requests, CDC traffic and mass-storage commands."""

import os
import struct
import sys


def submit(seq, ep, direction, length=0, data=b"", setup=b"\0" * 8, devid=0x10002):
    return struct.pack(">IIIIIIIIII8s", 1, seq, devid, direction, ep, 0, len(data) if direction == 0 else length,
                       0, 0, 0, setup) + (data if direction == 0 else b"")


def control(seq, bm, req, value=0, index=0, length=0, data=b""):
    setup = struct.pack("<BBHHH", bm, req, value, index, length if bm & 0x80 else len(data))
    return submit(seq, 0, 1 if bm & 0x80 else 0, length, data, setup)


def cbw(tag, length, flags, cdb):
    return struct.pack("<IIIBBB", 0x43425355, tag, length, flags, 0, len(cdb)) + cdb.ljust(16, b"\0")


def rw10(op, lba, n):
    return struct.pack(">BBIBHB", op, 0, lba, 0, n, 0)


def pieces(stream, size=96):
    out = b""
    for i in range(0, len(stream), size):
        out += bytes([size - 1]) + stream[i:i + size]
    return out


def seeds():
    yield "devlist", b"\0" + pieces(struct.pack(">HHI", 0x0111, 0x8005, 0))
    yield "import_bad_busid", b"\0" + pieces(struct.pack(">HHI32s", 0x0111, 0x8003, 0, b"2-7"))
    s = b"".join(control(i + 10, 0x80, 6, v, 0, 255) for i, v in enumerate([0x100, 0x200, 0x300, 0x301, 0x302, 0x600, 0x700]))
    yield "descriptors", b"\1" + pieces(s)
    s = control(20, 0x21, 0x20, 0, 0, data=bytes([0, 0xC2, 1, 0, 0, 0, 8])) + control(21, 0x21, 0x22, 3, 0)
    s += submit(22, 3, 0, data=b"hello\x03world") + submit(23, 3, 1, 64) + control(24, 0xA1, 0x21, 0, 0, 7)
    s += struct.pack(">IIIIII24x", 2, 25, 0x10002, 0, 0, 23)
    yield "cdc", b"\1" + pieces(s)
    ep = 5  # mass storage: after two CDC functions of two endpoint numbers each
    s = submit(30, ep, 0, data=cbw(1, 36, 0x80, bytes([0x12, 0, 0, 0, 36, 0]))) + submit(31, ep, 1, 36) + submit(32, ep, 1, 13)
    s += submit(33, ep, 0, data=cbw(2, 1024, 0, rw10(0x2A, 3, 2))) + submit(34, ep, 0, data=bytes(range(256)) * 4)
    s += submit(35, ep, 1, 13)
    s += submit(36, ep, 0, data=cbw(3, 1024, 0x80, rw10(0x28, 3, 2))) + submit(37, ep, 1, 1024) + submit(38, ep, 1, 13)
    s += submit(39, ep, 0, data=cbw(4, 0, 0, bytes([0x35] + [0] * 9))) + submit(40, ep, 1, 13)
    yield "msc_rw", b"\1" + pieces(s)
    s = submit(41, ep, 0, data=cbw(5, 8, 0x80, bytes([0x25] + [0] * 9))) + submit(42, ep, 1, 8) + submit(43, ep, 1, 13)
    s += submit(44, ep, 0, data=cbw(6, 4, 0x80, bytes([0x1A, 0, 0x3F, 0, 4, 0]))) + submit(45, ep, 1, 4) + submit(46, ep, 1, 13)
    s += submit(47, ep, 0, data=cbw(7, 18, 0x80, bytes([0xEE, 0, 0, 0, 18, 0]))) + submit(48, ep, 1, 18) + submit(49, ep, 1, 13)
    s += submit(50, ep, 0, data=cbw(8, 18, 0x80, bytes([0x03, 0, 0, 0, 18, 0]))) + submit(51, ep, 1, 18) + submit(52, ep, 1, 13)
    s += submit(53, ep, 0, data=b"USBC" + bytes(20)) + control(54, 0x21, 0xFF, 0, 4) + control(55, 0x02, 1, 0, 0x85)
    s += control(56, 0xA1, 0xFE, 0, 4, 1) + submit(57, ep, 0, data=cbw(9, 512, 0x80, rw10(0x28, 255, 4)))
    s += submit(58, ep, 1, 512) + submit(59, ep, 1, 13)
    yield "msc_errors", b"\1" + pieces(s)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus_usbip")
    os.makedirs(out, exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
