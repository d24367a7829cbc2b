# bitmaptools and bitmapfilter argument checks, and edge cases of the drawing
# functions.
import displayio, bitmaptools, bitmapfilter, io, array


def check(f):
    try:
        r = f()
        print("ok", r)
    except Exception as e:
        print(type(e).__name__, e)


def rows(b):
    return [[b[x, y] for x in range(b.width)] for y in range(b.height)]


b = displayio.Bitmap(8, 6, 16)
check(lambda: bitmaptools.fill_region(b, 5, 5, 2, 2, 1))
check(lambda: bitmaptools.fill_region(b, 0, 0, 9, 2, 1))
check(lambda: bitmaptools.fill_region(b, -1, 0, 2, 2, 1))
check(lambda: bitmaptools.fill_region(b, 0, 0, 2, 2, 16))
bitmaptools.fill_region(b, 6, 4, None, None, 3)
print(rows(b)[4], rows(b)[5])
check(lambda: bitmaptools.draw_line(b, 0, 0, 100, 100, 16))
bitmaptools.draw_line(b, -30000, -30000, 30000, 30000, 2)
print([b[i, i] for i in range(6)])
c = displayio.Bitmap(5, 5, 2)
bitmaptools.draw_circle(c, 2, 2, 0, 1)
print(rows(c))
check(lambda: bitmaptools.draw_circle(c, 6, 2, 1, 1))
check(lambda: bitmaptools.draw_circle(c, 2, 2, -1, 1))
check(lambda: bitmaptools.draw_polygon(c, array.array("h", [0, 1]), array.array("b", [0, 1]), 1))
check(lambda: bitmaptools.draw_polygon(c, array.array("h", [0, 1]), array.array("h", [0, 1, 2]), 1))
check(lambda: bitmaptools.boundary_fill(c, 0, 0, 2))
check(lambda: bitmaptools.boundary_fill(c, 0, 0, 1, 2))
check(lambda: bitmaptools.boundary_fill(c, 5, 0, 1))
s = displayio.Bitmap(4, 4, 256)
check(lambda: bitmaptools.blit(b, s, 0, 0))
check(lambda: bitmaptools.blit(s, b, 9, 0))
check(lambda: bitmaptools.blit(s, b, 0, 0, x1=3, x2=2))
row = displayio.Bitmap(6, 1, 256)
for i in range(6):
    row[i] = i + 1
bitmaptools.blit(row, row, 1, 0, x2=5)
print([row[i] for i in range(6)])
bitmaptools.blit(row, row, 0, 0, x1=1)
print([row[i] for i in range(6)])
check(lambda: bitmaptools.arrayblit(s, bytearray(3), 0, 0, 2, 2))
bitmaptools.arrayblit(s, array.array("H", [300, 7, 8, 9]), 1, 1, 3, 3, skip_index=8)
print(rows(s)[1:3])
check(lambda: bitmaptools.replace_color(s, 256, 0))
bitmaptools.replace_color(s, 0, 5)
print(rows(s)[0])
check(lambda: bitmaptools.readinto(s, io.BytesIO(b""), 3))
check(lambda: bitmaptools.readinto(s, io.BytesIO(b""), 8, element_size=3))
check(lambda: bitmaptools.readinto(s, io.BytesIO(b""), 24, element_size=2))
check(lambda: bitmaptools.readinto(s, io.BytesIO(b"\x01\x02"), 8))
one = displayio.Bitmap(8, 1, 2)
bitmaptools.readinto(one, io.BytesIO(b"\x05"), 1)
print([one[i] for i in range(8)])
bitmaptools.readinto(one, io.BytesIO(b"\x05"), 1, reverse_pixels_in_element=True)
print([one[i] for i in range(8)])
w = displayio.Bitmap(2, 1, 65536)
bitmaptools.readinto(w, io.BytesIO(b"\x12\x34\x56\x78"), 16, element_size=2, swap_bytes_in_element=True)
print(hex(w[0]), hex(w[1]))
check(lambda: bitmaptools.rotozoom(s, b, dest_clip0=[0, 0]))
check(lambda: bitmaptools.rotozoom(b, s))
l8 = displayio.Bitmap(4, 2, 256)
d1 = displayio.Bitmap(4, 2, 2)
check(lambda: bitmaptools.dither(displayio.Bitmap(3, 2, 2), l8, displayio.Colorspace.L8))
check(lambda: bitmaptools.dither(displayio.Bitmap(4, 2, 4), l8, displayio.Colorspace.L8))
check(lambda: bitmaptools.dither(d1, l8, displayio.Colorspace.RGB565))
check(lambda: bitmaptools.dither(d1, displayio.Bitmap(4, 2, 65536), displayio.Colorspace.L8))
check(lambda: bitmaptools.dither(d1, l8, displayio.Colorspace.RGB555))
bitmaptools.dither(d1, l8, displayio.Colorspace.L8, bitmaptools.DitherAlgorithm.FloydStenberg)
print(rows(d1))
a16 = displayio.Bitmap(3, 1, 65536)
check(lambda: bitmaptools.alphablend(a16, a16, displayio.Bitmap(3, 1, 256), displayio.Colorspace.RGB565))
check(lambda: bitmaptools.alphablend(l8, l8, l8, displayio.Colorspace.RGB565))
check(lambda: bitmaptools.alphablend(a16, a16, a16, displayio.Colorspace.L8))
check(lambda: bitmaptools.alphablend(a16, a16, a16, displayio.Colorspace.RGB555))
check(lambda: bitmaptools.alphablend(a16, a16, a16, displayio.Colorspace.RGB565, mask=displayio.Bitmap(2, 1, 256)))
check(lambda: bitmaptools.alphablend(a16, a16, a16, displayio.Colorspace.RGB565, mask=displayio.Bitmap(3, 1, 2)))
s1, s2 = displayio.Bitmap(3, 1, 65536), displayio.Bitmap(3, 1, 65536)
for i, v in enumerate((0x1234, 0xF81F, 0x07E0)):
    s1[i] = v
    s2[i] = 0xFFFF
bitmaptools.alphablend(a16, s1, s2, displayio.Colorspace.RGB565_SWAPPED, 1.0, skip_source2_index=0xFFFF)
print([hex(a16[i]) for i in range(3)])
print(bitmaptools.BlendMode.Normal, bitmaptools.BlendMode.Screen, bitmaptools.DitherAlgorithm.Atkinson)

f = displayio.Bitmap(3, 3, 65536)
for i in range(9):
    f[i] = i * 7919 & 0xFFFF
before = [f[i] for i in range(9)]
print(bitmapfilter.morph(f, [0, 0, 0, 0, 1, 0, 0, 0, 0]) is f, [f[i] for i in range(9)] == before)
check(lambda: bitmapfilter.morph(displayio.Bitmap(2, 2, 256), [1]))
check(lambda: bitmapfilter.morph(f, [1, 2, 3, 4]))
check(lambda: bitmapfilter.morph(f, 5))
check(lambda: bitmapfilter.mix(f, (1, 2, 3)))
check(lambda: bitmapfilter.false_color(f, displayio.Palette(16)))
check(lambda: bitmapfilter.lookup(f, (abs, abs)))
check(lambda: bitmapfilter.blend(f, f, displayio.Bitmap(2, 3, 65536), bytearray(4096)))
check(lambda: bitmapfilter.blend(f, f, f, bytearray(10)))
check(lambda: bitmapfilter.blend_precompute(abs, bytearray(5)))
print(len(bitmapfilter.blend_precompute(lambda a, b: a)))
m = bitmapfilter.ChannelMixerOffset(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0)
print(m.rr, m.g_add, len(m))
bitmapfilter.mix(f, bitmapfilter.ChannelScaleOffset(1.0, 1.0, 1.0, 0.0, 0.0, 0.0))
print([f[i] for i in range(9)] == before)
bitmapfilter.solarize(f, threshold=1.0)
print([f[i] for i in range(9)] == before)
