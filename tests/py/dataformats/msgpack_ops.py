# msgpack: the encodings of each type, round trips, ExtType and stream errors.
import msgpack
import io

def packed(obj, **kw):
    s = io.BytesIO()
    msgpack.pack(obj, s, **kw)
    return s.getvalue()

def unpacked(data, **kw):
    return msgpack.unpack(io.BytesIO(data), **kw)

for v in (0, 127, -31, -32, 200, -129, 40000, -40000, 2 ** 29, None, False, True, 1.5, "", "abc", "x" * 20, "y" * 40):
    print(repr(v)[:12], packed(v).hex())
print(packed([1, [2, 3]]).hex(), packed((1,)).hex(), packed({1: 2}).hex(), packed(b"ab").hex(), packed(bytearray(3)).hex())
print(packed(msgpack.ExtType(5, b"\x01\x02")).hex(), packed(msgpack.ExtType(1, b"abc")).hex())
for v in ([1, "two", 3.0, None, [True, False]], {"k": [1, 2]}, b"\x00\xff", list(range(20)), "z" * 300):
    print(unpacked(packed(v)) == v)
print(unpacked(packed([1, 2]), use_list=False))
e = unpacked(bytes([0xd4, 0xff, 0x41]))
print(type(e).__name__, e.code, e.data)
print(unpacked(bytes([0xd4, 0x03, 0x41]), ext_hook=lambda code, data: (code, data)))
print(unpacked(bytes([0xcc, 0xff])), unpacked(bytes([0xce, 0xff, 0xff, 0xff, 0xff])), unpacked(bytes([0xd3]) + b"\xff" * 8))
print(packed(object(), default=lambda o: "obj").hex())

def err(f):
    try:
        f()
    except Exception as ex:
        return type(ex).__name__ + ":" + str(ex)
    return "no error"

print(err(lambda: msgpack.ExtType(128, b"")), err(lambda: packed(object())))
print(err(lambda: unpacked(b"")), err(lambda: unpacked(bytes([0xcd, 0x01]))), err(lambda: unpacked(bytes([0xc1]))))
x = msgpack.ExtType(1, b"")
print(err(lambda: setattr(x, "code", 200)))
x.data = b"new"
x.code = 9
print(x.code, x.data)
deep = bytes([0x91]) * 1000 + bytes([0xc0])
print(err(lambda: unpacked(deep)).split(":")[0])
