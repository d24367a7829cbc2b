"""Interoperation of the data-format modules with independent implementations.

Each check writes a small program, runs it with `ombrix run`, and compares what
it prints with what CPython's own modules (json, struct, zlib, gzip) and
python3-msgpack produce or accept for the same values.

Run with /usr/bin/python3 (Debian's python3-msgpack is installed for it):
    test_dataformats.py path/to/ombrix
"""

import gzip
import json
import math
import os
import struct
import subprocess
import sys
import tempfile
import zlib

import msgpack

OMBRIX = None


def run_ombrix(program):
    with tempfile.NamedTemporaryFile("w", suffix=".py", delete=False) as f:
        f.write(program)
        path = f.name
    try:
        out = subprocess.run([OMBRIX, "run", path], capture_output=True, text=True, timeout=120)
    finally:
        os.unlink(path)
    if out.returncode != 0:
        raise AssertionError("ombrix failed:\n%s\n%s" % (out.stdout, out.stderr))
    return out.stdout.splitlines()


def same_value(a, b):
    """Equal, with floats compared at single precision and tuples as lists."""
    if isinstance(a, float) or isinstance(b, float):
        return math.isclose(a, b, rel_tol=1e-6, abs_tol=1e-30)
    if isinstance(a, (list, tuple)) and isinstance(b, (list, tuple)):
        return len(a) == len(b) and all(same_value(x, y) for x, y in zip(a, b))
    if isinstance(a, dict) and isinstance(b, dict):
        return a.keys() == b.keys() and all(same_value(a[k], b[k]) for k in a)
    return a == b and type(a) is type(b)


# Values every implementation can express; ints span the small-int boundary.
SAMPLES = [0, 1, 127, 128, 255, 256, -1, -31, -32, -33, -128, -129, 32767, 32768, -32768, -32769,
           65535, 65536, 2 ** 30 - 1, -2 ** 30, None, True, False, 1.5, -0.25, 1e10,
           "", "a", "x" * 31, "y" * 32, "z" * 255, "w" * 256, "é€", [], [1, [2, [3]]],
           list(range(15)), list(range(16)), {}, {"k": 1}, {"a": [1, 2], "b": {"c": None}},
           {str(i): i for i in range(20)}, b"", b"\x00\xff", bytes(range(256)) * 2]


def check_msgpack_to_host():
    program = "import msgpack, io\nvalues = %r\n" % (SAMPLES,) + (
        "for v in values:\n"
        "    s = io.BytesIO()\n"
        "    msgpack.pack(v, s)\n"
        "    print(s.getvalue().hex())\n")
    lines = run_ombrix(program)
    assert len(lines) == len(SAMPLES), lines
    for v, line in zip(SAMPLES, lines):
        got = msgpack.unpackb(bytes.fromhex(line), raw=False, strict_map_key=False)
        assert same_value(got, v), "msgpack: ombrix packed %r, python3-msgpack read %r" % (v, got)


def host_encodings():
    """(raw bytes, repr ombrix must print): every type code of the format."""
    pk = msgpack.packb
    cases = [
        (pk(5), "5"), (pk(-5), "-5"), (b"\xcc\xff", "255"), (b"\xcd\xff\xff", "65535"),
        (b"\xce\xff\xff\xff\xff", "4294967295"), (b"\xcf" + b"\xff" * 8, "18446744073709551615"),
        (b"\xd0\x80", "-128"), (b"\xd1\x80\x00", "-32768"), (b"\xd2\x80\x00\x00\x00", "-2147483648"),
        (b"\xd3\x80" + b"\x00" * 7, "-9223372036854775808"),
        (pk(1.5, use_single_float=True), "1.5"), (pk(0.25), "0.25"),
        (pk(None), "None"), (pk(True), "True"), (pk(False), "False"),
        (pk("hi"), "'hi'"), (b"\xd9\x03abc", "'abc'"), (b"\xda\x00\x02hi", "'hi'"), (b"\xdb\x00\x00\x00\x01z", "'z'"),
        (b"\xc4\x02\x01\x02", "b'\\x01\\x02'"), (b"\xc5\x00\x01a", "b'a'"), (b"\xc6\x00\x00\x00\x01b", "b'b'"),
        (pk([1, 2]), "[1, 2]"), (b"\xdc\x00\x01\x07", "[7]"), (b"\xdd\x00\x00\x00\x01\x08", "[8]"),
        (pk({1: 2}), "{1: 2}"), (b"\xde\x00\x01\x01\x02", "{1: 2}"), (b"\xdf\x00\x00\x00\x01\x01\x02", "{1: 2}"),
    ]
    for n, code in ((1, 0xD4), (2, 0xD5), (4, 0xD6), (8, 0xD7), (16, 0xD8)):
        cases.append((bytes([code, 3]) + b"x" * n, "(3, %r)" % (b"x" * n)))
    for code, lenbytes in ((0xC7, 1), (0xC8, 2), (0xC9, 4)):
        cases.append((bytes([code]) + (3).to_bytes(lenbytes, "big") + b"\x05abc", "(5, b'abc')"))
    cases.append((pk(msgpack.ExtType(9, b"qq")), "(9, b'qq')"))
    return cases


def check_msgpack_from_host():
    cases = host_encodings()
    program = "import msgpack, io\ndata = %r\n" % ([c[0].hex() for c in cases],) + (
        "for h in data:\n"
        "    v = msgpack.unpack(io.BytesIO(bytes.fromhex(h)), ext_hook=lambda c, d: (c, d))\n"
        "    print(repr(v))\n")
    lines = run_ombrix(program)
    for (raw, want), got in zip(cases, lines):
        assert got == want, "msgpack: %s unpacked as %s, expected %s" % (raw.hex(), got, want)
    assert len(lines) == len(cases)


STRUCT_VALUES = {
    "b": [-128, 0, 127], "B": [0, 255], "h": [-32768, 32767], "H": [0, 65535],
    "i": [-2 ** 31, 2 ** 31 - 1], "I": [0, 2 ** 32 - 1], "l": [-2 ** 31, 2 ** 31 - 1], "L": [0, 2 ** 32 - 1],
    "q": [-2 ** 63, 2 ** 63 - 1], "Q": [0, 2 ** 64 - 1], "f": [1.5, -2.0, 0.0], "d": [0.5, -1024.0],  # values the single-precision word holds exactly
    "e": [1.0, -0.5, 65504.0, 0.0],
}


def check_struct():
    formats = []
    for layout in "<>!":
        for code, values in STRUCT_VALUES.items():
            formats.append((layout + str(len(values)) + code, values))
        formats.append((layout + "bx3sH", [1, b"abc", 2]))
    # native layout: only codes whose native size is the same on the host
    for fmt, values in (("@bih", [1, 2, 3]), ("@bq", [1, 2]), ("@hd", [1, 0.5]), ("@BBf", [1, 2, 1.5])):
        formats.append((fmt, values))
    program = "import struct\ncases = %r\n" % (formats,) + (
        "for fmt, values in cases:\n"
        "    print(struct.calcsize(fmt), struct.pack(fmt, *values).hex(), struct.unpack(fmt, struct.pack(fmt, *values)))\n")
    lines = run_ombrix(program)
    assert len(lines) == len(formats)
    for (fmt, values), line in zip(formats, lines):
        size, packed, unpacked = line.split(" ", 2)
        assert int(size) == struct.calcsize(fmt), "struct.calcsize(%r): %s" % (fmt, size)
        assert packed == struct.pack(fmt, *values).hex(), "struct.pack(%r, ...): %s" % (fmt, packed)
        assert same_value(list(eval(unpacked)), list(values)), "struct.unpack(%r): %s" % (fmt, unpacked)


def check_json():
    values = [v for v in SAMPLES if not isinstance(v, bytes)] + [{"nested": [[], {}, [None, 1.25]]}, "q\"\\\n\t\x01"]
    program = "import json\nvalues = %r\nfor v in values:\n    print(json.dumps(v))\n" % (values,)
    lines = run_ombrix(program)
    assert len(lines) == len(values)
    for v, line in zip(values, lines):
        got = json.loads(line)
        assert same_value(got, v), "json: ombrix wrote %s for %r" % (line, v)


def check_zlib():
    data = (b"The quick brown fox jumps over the lazy dog. " * 40) + bytes(range(256))
    streams = []
    for level in range(10):
        streams.append(("zlib %d" % level, zlib.compress(data, level), 0))
        c = zlib.compressobj(level, zlib.DEFLATED, -15)
        streams.append(("raw %d" % level, c.compress(data) + c.flush(), -15))
        streams.append(("gzip %d" % level, gzip.compress(data, level), 31))
    damaged = []
    z = bytearray(zlib.compress(data))
    z[-1] ^= 0x01  # Adler-32
    damaged.append(bytes(z))
    g = bytearray(gzip.compress(data))
    g[-5] ^= 0x01  # CRC-32
    damaged.append(bytes(g))
    program = "import zlib\nstreams = %r\ndamaged = %r\n" % ([(s[1].hex(), s[2]) for s in streams], [d.hex() for d in damaged]) + (
        "for h, wbits in streams:\n"
        "    out = zlib.decompress(bytes.fromhex(h), wbits)\n"
        "    print(type(out).__name__, len(out), bytes(out).hex())\n"
        "for h in damaged:\n"
        "    try:\n"
        "        zlib.decompress(bytes.fromhex(h), 31 if h.startswith('1f8b') else 0)\n"
        "        print('accepted')\n"
        "    except ValueError:\n"
        "        print('ValueError')\n")
    lines = run_ombrix(program)
    assert len(lines) == len(streams) + len(damaged)
    for (name, _, _), line in zip(streams, lines):
        kind, n, hexed = line.split()
        assert kind == "bytearray" and bytes.fromhex(hexed) == data, "zlib: %s inflated wrongly" % name
    assert lines[len(streams):] == ["ValueError", "ValueError"], lines[len(streams):]


def main():
    global OMBRIX
    if len(sys.argv) != 2:
        sys.exit("usage: test_dataformats.py path/to/ombrix")
    OMBRIX = os.path.abspath(sys.argv[1])
    checks = [check_msgpack_to_host, check_msgpack_from_host, check_struct, check_json, check_zlib]
    failed = 0
    for check in checks:
        try:
            check()
            print("ok   %s" % check.__name__)
        except AssertionError as e:
            failed += 1
            print("FAIL %s: %s" % (check.__name__, e))
    print("%d passed, %d failed" % (len(checks) - failed, failed))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
