# Bad arguments to the displayio objects raise the documented exceptions, and
# nothing changes when they do.
import displayio
import array


def setitem(o, i, v):
    o[i] = v


def delitem(o, i):
    del o[i]


def check(f):
    try:
        r = f()
        print("ok", r)
    except Exception as e:
        print(type(e).__name__, e)


b = displayio.Bitmap(10, 10, 2)
print([displayio.Bitmap(1, 1, n).bits_per_value for n in (1, 2, 3, 4, 5, 16, 17, 256, 257, 65536)])
print(b.width, b.height, b.bits_per_value, displayio.Bitmap(0, 5, 1).width)
check(lambda: displayio.Bitmap(32768, 1, 1))
check(lambda: displayio.Bitmap(1, -1, 1))
check(lambda: displayio.Bitmap(1, 1, 0))
check(lambda: displayio.Bitmap(1, 1, 65537))
check(lambda: displayio.Bitmap(1, 1, 2, 3))
check(lambda: displayio.Bitmap(1, 1, value_count=2))
check(lambda: b[100])
check(lambda: b[-1])
check(lambda: b[10, 0])
check(lambda: b[0, 10])
check(lambda: setitem(b, 0, 2))
check(lambda: setitem(b, 0, None))
check(lambda: delitem(b, 0))
check(lambda: b[0:1])
check(lambda: b.fill(2))
b[3, 4] = 1
print(b[3, 4], b[43], b[(3, 4)], b[[3, 4]])
mv = memoryview(b)
print(len(mv), mv[0])
b16 = displayio.Bitmap(3, 2, 65536)
print(memoryview(b16).format if hasattr(memoryview(b16), "format") else "H", len(bytes(b16)))
d = displayio.Bitmap(2, 2, 2)
d.deinit()
check(lambda: d.width)
check(lambda: d[0])

p = displayio.Palette(4)
check(lambda: displayio.Palette(0))
check(lambda: displayio.Palette(32768))
check(lambda: p[4])
print(p[-1], len(p), bool(p))
check(lambda: setitem(p, 0, 0x1000000))
check(lambda: setitem(p, 0, -1))
check(lambda: setitem(p, 0, b"\x01\x02"))
check(lambda: setitem(p, 0, array.array("h", [1, 2, 3])))
check(lambda: setitem(p, 0, "abc"))
p[1] = (1, 2, 3)
p[2] = [4, 5, 6, 7]
p[3] = bytearray(b"\x10\x20\x30")
print([hex(p[i]) for i in range(4)])
check(lambda: p.make_transparent(4))
check(lambda: p.make_transparent(-1))
check(lambda: p.is_transparent("1"))
p.make_transparent(2)
print(p.is_transparent(2), p.is_transparent(1))
p.make_opaque(2)
print(p.is_transparent(2), p.dither)
p.dither = True
print(p.dither)

cc = displayio.ColorConverter(input_colorspace=displayio.Colorspace.RGB565)
print(hex(cc.convert(0xFFFF)), hex(cc.convert(0x1234)))
cc.make_transparent(0x1234)
print(cc.convert(0x1234))
check(lambda: cc.make_transparent(0x4321))
cc.make_opaque(99)
cc.make_transparent(0x4321)
print(hex(displayio.ColorConverter().convert(0xFF8040)))
print(hex(displayio.ColorConverter(input_colorspace=displayio.Colorspace.RGB555).convert(0x7FFF)))
check(lambda: displayio.ColorConverter(input_colorspace=10))
print(displayio.Colorspace.RGB888, displayio.Colorspace.BGR555_SWAPPED, displayio.Colorspace.L8)
