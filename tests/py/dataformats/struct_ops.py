# struct: layouts, sizes, packing and unpacking (agrees with CPython here).
import struct

print(struct.calcsize("<bi"), struct.calcsize(">hhl"), struct.calcsize("<q"), struct.calcsize("<3s"), struct.calcsize("<2x"))
print(struct.calcsize("@bi"), struct.calcsize("@hi"), struct.calcsize("@bq"))
print(struct.pack("<hi", 1, -2), struct.pack(">hi", 1, -2), struct.pack("!H", 513))
print(struct.pack("<3s", b"abcdef"), struct.pack("<5s", b"ab"), struct.pack("<BxB", 1, 2))
print(struct.unpack("<hi", b"\x01\x00\xfe\xff\xff\xff"), struct.unpack(">I", b"\xff\xff\xff\xff"))
print(struct.unpack("<qQ", struct.pack("<qQ", -2 ** 63, 2 ** 64 - 1)))
print(struct.unpack("<fd", struct.pack("<fd", 1.5, -0.25)))
print(struct.unpack("<2s2B", b"hi\x03\x04"), struct.unpack_from("<H", b"\x00\x01\x02", 1), struct.unpack_from("<B", b"ab", -1))
buf = bytearray(8)
struct.pack_into("<hh", buf, 2, 7, -1)
print(buf)
for f in (lambda: struct.pack("<h", 1, 2), lambda: struct.unpack("<h", b"abc"), lambda: struct.calcsize("<z"),
          lambda: struct.pack_into("<i", bytearray(2), 0, 1)):
    try:
        f()
        print("no error")
    except (ValueError, RuntimeError) as e:
        print(type(e).__name__)
