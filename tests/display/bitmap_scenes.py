"""Scenes of bitmaptools and bitmapfilter: each program changes bitmaps on
ombrix and shows them in a tile grid; the reference computes the same stored
values here (with PIL where PIL has the operation, else with the arithmetic
the filters are defined by) and shows them the same way."""

import math
import struct

from PIL import Image, ImageDraw

from scenes_common import pattern, show565, through565, values_code

W, H = 48, 32


def index_color(v):
    """The colour of stored value v in the scenes' 256-entry palette."""
    return ((v * 37) & 0xFF, (v * 91 + 40) & 0xFF, (255 - v * 13) & 0xFF)


PALETTE = "pal = displayio.Palette(256)\nfor _i in range(256):\n    pal[_i] = ((_i * 37) & 255) << 16 | ((_i * 91 + 40) & 255) << 8 | ((255 - _i * 13) & 255)\n"
PROLOGUE = "import displayio, bitmaptools, bitmapfilter, io\n" + PALETTE



def show_index(name):
    return "root = displayio.Group()\nroot.append(displayio.TileGrid(%s, pixel_shader=pal))\n" % name


def index_image(values, w=W, h=H):
    im = Image.new("RGB", (w, h))
    im.putdata([index_color(v) for v in values])
    return through565(im)


def l_image(values, w=W, h=H):
    im = Image.new("L", (w, h))
    im.putdata(values)
    return im


def swap16(v):
    return ((v & 0xFF) << 8) | (v >> 8)


def show_swapped(name):
    return ("root = displayio.Group()\n"
            "root.append(displayio.TileGrid(%s, pixel_shader=displayio.ColorConverter("
            "input_colorspace=displayio.Colorspace.RGB565_SWAPPED)))\n" % name)


def swapped_image(values, w=W, h=H):
    im = Image.new("RGB", (w, h))
    im.putdata([show565(swap16(v)) for v in values])
    return im


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def fobj(x):
    """x as a float object of the interpreter holds it: single precision packed
    into the object word, which keeps the mantissa's two low bits only as far
    as the word's tag allows."""
    b = struct.unpack("<I", struct.pack("<f", x))[0]
    w = (((b & ~3) | 2) - 0x7F800000) & 0xFFFFFFFF
    b2 = (((w + 0x7F800000) & ~3) | ((w >> 2) & 3)) & 0xFFFFFFFF
    return struct.unpack("<f", struct.pack("<I", b2))[0]


# ---- bitmaptools on 8-bit index bitmaps

def scene_fill_blit_lines():
    base = pattern(W, H, 256, seed=5)
    src_w, src_h = 11, 7
    src = pattern(src_w, src_h, 256, seed=6)
    prog = PROLOGUE + values_code("b", W, H, 256, base) + values_code("s", src_w, src_h, 256, src) + """
bitmaptools.fill_region(b, 3, 2, 20, 9, 17)
bitmaptools.fill_region(b, 40, 20, None, None, 99)
bitmaptools.blit(b, s, 25, 3, x1=1, y1=1, x2=10, y2=6, skip_source_index=%d)
bitmaptools.blit(b, b, 1, 12, x1=0, y1=12, x2=30, y2=14)
bitmaptools.draw_line(b, 0, 31, 47, 31, 200)
bitmaptools.draw_line(b, 45, 0, 45, 31, 201)
bitmaptools.draw_line(b, 2, 20, 30, 28, 202)
bitmaptools.draw_line(b, 30, 10, 33, 30, 203)
bitmaptools.draw_circle(b, 12, 22, 6, 204)
bitmaptools.draw_circle(b, 40, 5, 0, 205)
""" % src[2] + show_index("b")
    im = l_image(base)
    ImageDraw.Draw(im).rectangle((3, 2, 19, 8), fill=17)
    ImageDraw.Draw(im).rectangle((40, 20, W - 1, H - 1), fill=99)
    px = im.load()
    for j in range(1, 6):
        for i in range(1, 10):
            v = src[j * src_w + i]
            if v != src[2]:
                px[25 + i - 1, 3 + j - 1] = v
    # blit of the bitmap onto itself one column right: the rows as they were before
    rows = [[px[x, y] for x in range(W)] for y in range(12, 14)]
    for r, y in enumerate(range(12, 14)):
        for x in range(30):
            if 1 + x < W:
                px[1 + x, y] = rows[r][x]
    d = ImageDraw.Draw(im)
    d.line((0, 31, 47, 31), fill=200)     # horizontal and vertical lines: same pixels as PIL
    d.line((45, 0, 45, 31), fill=201)
    # sloped lines and circles: the Bresenham / midpoint rules, not PIL's rasteriser
    for (x1, y1, x2, y2, v) in ((2, 20, 30, 28, 202), (30, 10, 33, 30, 203)):
        for (x, y) in bresenham(x1, y1, x2, y2):
            if 0 <= x < W and 0 <= y < H:
                px[x, y] = v
    for (cx, cy, r, v) in ((12, 22, 6, 204), (40, 5, 0, 205)):
        for (x, y) in midpoint_circle(cx, cy, r):
            if 0 <= x < W and 0 <= y < H:
                px[x, y] = v
    return prog, index_image(list(im.getdata()))


def bresenham(x1, y1, x2, y2):
    steep = abs(y2 - y1) > abs(x2 - x1)
    a1, b1, a2, b2 = (y1, x1, y2, x2) if steep else (x1, y1, x2, y2)
    if a1 > a2:
        a1, b1, a2, b2 = a2, b2, a1, b1
    major, minor = a2 - a1, abs(b2 - b1)
    step = 1 if b2 > b1 else -1
    err = major // 2
    b = b1
    for a in range(a1, a2 + 1):
        yield (b, a) if steep else (a, b)
        err -= minor
        if err < 0:
            b += step
            err += major


def midpoint_circle(x, y, r):
    d = 3 - 2 * r
    i = 0
    while i <= r:
        for p in ((x + i, y + r), (x - i, y + r), (x + i, y - r), (x - i, y - r),
                  (x + r, y + i), (x - r, y + i), (x + r, y - i), (x - r, y - i)):
            yield p
        if d > 0:
            d += 4 * (i - r) + 10
            r -= 1
        else:
            d += 4 * i + 6
        i += 1


def scene_polygon_fill_replace():
    base = [0] * (W * H)
    xs, ys = [3, 40, 30, 6], [2, 6, 28, 20]
    prog = PROLOGUE + values_code("b", W, H, 256, base) + """
import array
bitmaptools.draw_polygon(b, array.array('h', %r), array.array('h', %r), 7)
bitmaptools.boundary_fill(b, 20, 15, 50)
bitmaptools.boundary_fill(b, 0, 31, 60)
bitmaptools.replace_color(b, 7, 8)
bitmaptools.arrayblit(b, bytearray(range(100, 112)), 44, 28, 48, 31, skip_index=105)
""" % (xs, ys) + show_index("b")
    im = l_image(base)
    px = im.load()
    n = len(xs)
    for i in range(n):
        j = (i + 1) % n
        for (x, y) in bresenham(xs[i], ys[i], xs[j], ys[j]):
            px[x, y] = 7
    ImageDraw.floodfill(im, (20, 15), 50)   # four-neighbour fill, as boundary_fill
    ImageDraw.floodfill(im, (0, 31), 60)
    im = im.point(lambda v: 8 if v == 7 else v)
    px = im.load()
    k = 0
    for y in range(28, 31):
        for x in range(44, 48):
            v = 100 + k
            if v != 105:
                px[x, y] = v
            k += 1
    return prog, index_image(list(im.getdata()))


def scene_rotozoom():
    sw, sh = 12, 8
    src = pattern(sw, sh, 256, seed=9)
    prog = PROLOGUE + values_code("s", sw, sh, 256, src) + values_code("b", W, H, 256, [1] * (W * H)) + """
bitmaptools.rotozoom(b, s, ox=12, oy=16, px=6, py=4, scale=2.0, dest_clip1=(24, 32))
bitmaptools.rotozoom(b, s, ox=36, oy=16, px=6, py=4, angle=%r, skip_index=%d)
""" % (math.pi / 2, src[0]) + show_index("b")
    im = l_image([1] * (W * H))
    # zoom by 2 about the centres: PIL's nearest-neighbour resize gives the same pixels
    im.paste(l_image(src, sw, sh).resize((sw * 2, sh * 2), Image.NEAREST), (0, 8))
    px = im.load()
    # rotation: the single-precision inverse mapping of the source (PIL's rotate rounds differently)
    angle = fobj(math.pi / 2)
    s, c = f32(math.sin(angle)), f32(math.cos(angle))
    corners = [(0, 0), (sw, 0), (sw, sh), (0, sh)]
    xs = [f32(36 + f32(f32((cx - 6) * c) - f32((cy - 4) * s))) for cx, cy in corners]
    ys = [f32(16 + f32(f32((cx - 6) * s) + f32((cy - 4) * c))) for cx, cy in corners]
    x0, x1 = int(max(0, min(xs))), int(min(W - 1, max(xs)))
    y0, y1 = int(max(0, min(ys))), int(min(H - 1, max(ys)))
    sp, cp = f32(s / 1.0), f32(c / 1.0)
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            u = f32(f32(6 + f32((x - 36) * cp)) + f32((y - 16) * sp))
            v = f32(f32(4 - f32((x - 36) * sp)) + f32((y - 16) * cp))
            if 0 <= u < sw and 0 <= v < sh:
                val = src[int(v) * sw + int(u)]
                if val != src[0]:
                    px[x, y] = val
    return prog, index_image(list(im.getdata()))


def scene_readinto():
    w, h = 8, 4
    raw = bytes(range(0, 2 * w * h, 2))
    prog = PROLOGUE + "b = displayio.Bitmap(%d, %d, 256)\n" % (w, h)
    prog += "bitmaptools.readinto(b, io.BytesIO(%r), 8, reverse_rows=True)\n" % raw
    prog += "n = displayio.Bitmap(%d, %d, 16)\n" % (w, h)
    prog += "bitmaptools.readinto(n, io.BytesIO(%r), 4)\n" % raw[:16]
    prog += "root = displayio.Group()\nroot.append(displayio.TileGrid(b, pixel_shader=pal))\n"
    prog += "root.append(displayio.TileGrid(n, pixel_shader=pal, y=8))\n"
    vals = [raw[(h - 1 - y) * w + x] for y in range(h) for x in range(w)]
    nib = []
    for y in range(h):
        row = raw[y * 4:(y + 1) * 4]
        nib += [(row[x // 2] >> 4) if x % 2 else (row[x // 2] & 0xF) for x in range(w)]
    im = Image.new("RGB", (W, H))
    im.paste(index_image(vals, w, h), (0, 0))
    im.paste(index_image(nib, w, h), (0, 8))
    return prog, im


DITHER = {
    "Atkinson": ([(2, 0, 32), (-1, 1, 32), (0, 1, 32), (0, 2, 32)], 2, 32),
    "FloydStenberg": ([(-1, 1, 48), (0, 1, 80), (1, 1, 16)], 1, 112),
}


def serpentine_dither(lum, w, h, algorithm):
    """The serpentine error diffusion of the dither function."""
    terms, mx, nextw = DITHER[algorithm]
    rows = [[0] * (w + 2 * mx) for _ in range(3)]
    for r in range(3):
        if r < h:
            rows[r][mx:mx + w] = lum[r * w:(r + 1) * w]
    out = [0] * (w * h)
    tdiv = lambda a: int(a / 256)
    for y in range(h):
        fwd = y % 2 == 0
        err = 0
        for k in range(w):
            x = k if fwd else w - 1 - k
            e = err + rows[0][x + mx]
            bit = 1 if e > 127 else 0
            r = e - 255 * bit
            for dx, dy, wt in terms:
                dx = dx if fwd else -dx
                cell = x + dx + mx
                if 0 <= cell < w + 2 * mx:
                    rows[dy][cell] += tdiv(r * wt)
            err = tdiv(r * nextw)
            out[y * w + x] = bit
        rows = [rows[1], rows[2], [0] * (w + 2 * mx)]
        if y + 3 < h:
            rows[2][mx:mx + w] = lum[(y + 3) * w:(y + 4) * w]
    return out


def scene_dither():
    w, h = 24, 16
    lum = [(x * 11 + y * 7) % 256 for y in range(h) for x in range(w)]
    rgb = pattern(w, h, 65536, seed=55)
    prog = PROLOGUE + values_code("src", w, h, 256, lum) + values_code("c565", w, h, 65536, rgb) + """
mono = displayio.Palette(2)
mono[1] = 0xFFFFFF
root = displayio.Group()
d = displayio.Bitmap(%d, %d, 2)
bitmaptools.dither(d, src, displayio.Colorspace.L8)
root.append(displayio.TileGrid(d, pixel_shader=mono))
e = displayio.Bitmap(%d, %d, 2)
bitmaptools.dither(e, c565, displayio.Colorspace.BGR565_SWAPPED, bitmaptools.DitherAlgorithm.FloydStenberg)
root.append(displayio.TileGrid(e, pixel_shader=mono, x=24))
""" % (w, h, w, h)
    im = Image.new("RGB", (W, H))

    def lum565(v):
        v = swap16(v)   # swapped source
        hi, g, lo = (v >> 8) & 0xF8, (v >> 3) & 0xFC, (v << 3) & 0xFF
        r, b = lo, hi   # BGR: the low field is red
        return (g * 154 + r * 78 + b * 29) >> 8

    for k, (vals, algo) in enumerate(((lum, "Atkinson"), ([lum565(v) for v in rgb], "FloydStenberg"))):
        bits = serpentine_dither(vals, w, h, algo)
        small = Image.new("RGB", (w, h))
        small.putdata([(255, 255, 255) if b else (0, 0, 0) for b in bits])
        im.paste(small, (24 * k, 0))
    return prog, im


def blend_channel(c1, c2, f1, f2):
    a1, a2 = f1 * c1, f2 * c2
    d = f1 + f2 - int(f1 * f2 / 256)
    n = a2 + int(a1 * (256 - f2) / 256)
    return None if d <= 0 else int(n / d)


def scene_alphablend():
    a = pattern(W, H, 65536, seed=21)
    b = pattern(W, H, 65536, seed=22)
    prog = PROLOGUE + values_code("a", W, H, 65536, a) + values_code("b", W, H, 65536, b) + """
d = displayio.Bitmap(%d, %d, 65536)
bitmaptools.alphablend(d, a, b, displayio.Colorspace.RGB565, 0.25, 0.5, skip_source2_index=%d)
root = displayio.Group()
root.append(displayio.TileGrid(d, pixel_shader=displayio.ColorConverter(input_colorspace=displayio.Colorspace.RGB565)))
""" % (W, H, b[3])
    f1, f2 = 64, 128
    out = []
    for s1, s2 in zip(a, b):
        if s2 == b[3]:
            fields = ((s1 >> 11) * f1 // 256, ((s1 >> 5) & 63) * f1 // 256, (s1 & 31) * f1 // 256)
            out.append(fields[0] << 11 | fields[1] << 5 | fields[2])
            continue
        h = blend_channel((s1 >> 8) & 0xF8, (s2 >> 8) & 0xF8, f1, f2)
        m = blend_channel((s1 >> 3) & 0xFC, (s2 >> 3) & 0xFC, f1, f2)
        l = blend_channel((s1 << 3) & 0xFF, (s2 << 3) & 0xFF, f1, f2)
        out.append(((h << 8) & 0xF800) | ((m << 3) & 0x07E0) | ((l >> 3) & 0x1F))
    im = Image.new("RGB", (W, H))
    im.putdata([show565(v) for v in out])
    return prog, im


def scene_alphablend_l8():
    a = pattern(W, H, 256, seed=61)
    b = pattern(W, H, 256, seed=62)
    m = pattern(W, H, 256, seed=63)
    prog = PROLOGUE + values_code("a", W, H, 256, a) + values_code("b", W, H, 256, b) + \
        values_code("m", W, H, 256, m) + """
d = displayio.Bitmap(%d, %d, 256)
bitmaptools.alphablend(d, a, b, displayio.Colorspace.L8, 0.75, 0.5, blendmode=bitmaptools.BlendMode.Screen, mask=m,
                       skip_source1_index=%d)
root = displayio.Group()
root.append(displayio.TileGrid(d, pixel_shader=pal))
""" % (W, H, a[0])
    F1, F2 = 192, 128
    out = []
    for s1, s2, mv in zip(a, b, m):
        f2 = (F2 * mv + 127) // 255
        use1, use2 = s1 != a[0], mv != 0
        if use1 and use2:
            a1, a2 = F1 * s1, f2 * s2
            d = F1 + f2 - int(F1 * f2 / 256)
            n = a2 + a1 - int(a1 * a2 / 65536)
            out.append(clamp(int(n / d), 0, 255) if d > 0 else 0)
        elif use1:
            out.append(clamp(s1 * F1 // 256, 0, 255))
        elif use2:
            out.append(clamp(s2 * f2 // 256, 0, 255))
        else:
            out.append(0)
    return prog, index_image(out)


# ---- bitmapfilter on byte-swapped 565 bitmaps

def fields(v):
    v = swap16(v)
    return v >> 11, (v >> 5) & 63, v & 31


def pack(r, g, b):
    return swap16((r << 11) | (g << 5) | b)


def clamp(v, lo, hi):
    return lo if v < lo else hi if v > hi else v


def luma(r5, g6, b5):
    return (((r5 << 3) | (r5 >> 2)) * 38 + ((g6 << 2) | (g6 >> 4)) * 75 + ((b5 << 3) | (b5 >> 2)) * 15) >> 7


def scene_filters():
    w, h = 16, 12
    base = pattern(w, h, 65536, seed=31)
    mask = [1 if (i % 5 == 0) else 0 for i in range(w * h)]
    prog = PROLOGUE
    for k in range(6):
        prog += values_code("f%d" % k, w, h, 65536, base)
    prog += values_code("m", w, h, 256, mask)
    prog += """
bitmapfilter.morph(f0, [1, 2, 1, 2, 4, 2, 1, 2, 1], mask=m)
bitmapfilter.mix(f1, bitmapfilter.ChannelMixer(0.5, 0.25, 0.0, 0.0, 1.0, 0.5, 0.25, 0.0, 0.75))
bitmapfilter.solarize(f2, threshold=0.4)
bitmapfilter.lookup(f3, (lambda v: 1 - v, lambda v: v * v, lambda v: v / 2))
fc = displayio.Palette(256)
for _i in range(256):
    fc[_i] = (_i << 16) | ((255 - _i) << 8) | (_i // 2)
bitmapfilter.false_color(f4, fc)
t = bitmapfilter.blend_precompute(lambda a, b: a * 0.75 + b * 0.25)
bitmapfilter.blend(f5, f5, f0, t)
root = displayio.Group()
cc = displayio.ColorConverter(input_colorspace=displayio.Colorspace.RGB565_SWAPPED)
for _k, _b in enumerate((f0, f1, f2, f3, f4, f5)):
    root.append(displayio.TileGrid(_b, pixel_shader=cc, x=(_k %% 3) * 16, y=(_k // 3) * 12))
""".replace("%%", "%")
    results = []
    # morph: a 3x3 kernel with edge clamping, mul = 1/sum, protected pixels kept
    wts, M = [1, 2, 1, 2, 4, 2, 1, 2, 1], round(65536 / 16)
    f0 = []
    for y in range(h):
        for x in range(w):
            if mask[y * w + x]:
                f0.append(base[y * w + x])
                continue
            sr = sg = sb = 0
            for j in range(3):
                for i in range(3):
                    r, g, b = fields(base[clamp(y + j - 1, 0, h - 1) * w + clamp(x + i - 1, 0, w - 1)])
                    wt = wts[j * 3 + i]
                    sr, sg, sb = sr + wt * r, sg + wt * g, sb + wt * b
            f0.append(pack(clamp((M * sr) >> 16, 0, 31), clamp((M * sg) >> 16, 0, 63), clamp((M * sb) >> 16, 0, 31)))
    results.append(f0)
    # mix: 16.16 factors with the channel-width corrections
    mat = [0.5, 0.25, 0.0, 0.0, 1.0, 0.5, 0.25, 0.0, 0.75]
    full = [mat[0], mat[1], mat[2], 0, mat[3], mat[4], mat[5], 0, mat[6], mat[7], mat[8], 0]
    corr = [1, 0.5, 1, 31, 2, 1, 2, 63, 1, 0.5, 1, 31]
    fx = [round(f32(f32(m * c) * 65536)) for m, c in zip(full, corr)]
    f1 = []
    for v in base:
        r, g, b = fields(v)
        f1.append(pack(clamp((fx[0] * r + fx[1] * g + fx[2] * b + fx[3]) >> 16, 0, 31),
                       clamp((fx[4] * r + fx[5] * g + fx[6] * b + fx[7]) >> 16, 0, 63),
                       clamp((fx[8] * r + fx[9] * g + fx[10] * b + fx[11]) >> 16, 0, 31)))
    results.append(f1)
    # solarize
    T = int(math.floor(f32(fobj(0.4) * 256) + 0.5))
    f2 = []
    for v in base:
        r5, g6, b5 = fields(v)
        R8, G8, B8 = (r5 << 3) | (r5 >> 2), (g6 << 2) | (g6 >> 4), (b5 << 3) | (b5 >> 2)
        Y = luma(r5, g6, b5)
        if Y <= T:
            f2.append(v)
            continue
        Yp = clamp(2 * T - Y, 0, 255)
        U = ((-21 * R8 - 43 * G8 + 64 * B8) >> 7)
        V = ((64 * R8 - 54 * G8 - 10 * B8) >> 7)
        R = clamp(Yp + ((91881 * V) >> 16), 0, 255)
        G = clamp(Yp - ((46802 * V + 22554 * U) >> 16), 0, 255)
        B = clamp(Yp + ((116130 * U) >> 16), 0, 255)
        f2.append(pack(R >> 3, G >> 2, B >> 3))
    results.append(f2)
    # lookup: tables of round(scale * f(i / scale)) in single precision
    def table(f, scale):
        return [clamp(int(math.floor(f32(f(fobj(i / scale)) * scale) + 0.5)), 0, scale) for i in range(scale + 1)]
    tr, tg, tb = table(lambda v: fobj(1 - v), 31), table(lambda v: fobj(v * v), 63), table(lambda v: fobj(v / 2), 31)
    results.append([pack(tr[fields(v)[0]], tg[fields(v)[1]], tb[fields(v)[2]]) for v in base])
    # false_color: palette entry of the pixel's luma, as 565
    f4 = []
    for v in base:
        Y = luma(*fields(v))
        c = (Y << 16) | ((255 - Y) << 8) | (Y // 2)
        f4.append(pack((c >> 19) & 31, (c >> 10) & 63, (c >> 3) & 31))
    results.append(f4)
    # blend through a 64 x 64 table, 5-bit channels widened by their lowest bit
    tab = [[int(math.floor(f32(63 * clamp(fobj(fobj(fobj(i / 63) * 0.75) + fobj(fobj(j / 63) * 0.25)), 0, 1)) + 0.5))
            for j in range(64)] for i in range(64)]
    wid = lambda c: (c << 1) | (c & 1)
    f5 = []
    for a, b in zip(base, f0):
        (ar, ag, ab), (br, bg, bb) = fields(a), fields(b)
        f5.append(pack(tab[wid(ar)][wid(br)] >> 1, tab[ag][bg], tab[wid(ab)][wid(bb)] >> 1))
    results.append(f5)
    im = Image.new("RGB", (W, H))
    for k, vals in enumerate(results):
        im.paste(swapped_image(vals, w, h), ((k % 3) * 16, (k // 3) * 12))
    return prog, im


SCENES = [
    ("fill_region, blit (with skip, onto itself), draw_line, draw_circle (Bresenham/midpoint, not PIL's lines)",
     scene_fill_blit_lines),
    ("draw_polygon, boundary_fill, replace_color, arrayblit", scene_polygon_fill_replace),
    ("rotozoom: zoom (as PIL resize) and a quarter turn (single-precision mapping, not PIL rotate)", scene_rotozoom),
    ("readinto of 8-bit rows bottom-up and 4-bit rows", scene_readinto),
    ("dither: serpentine Atkinson of L8 and Floyd-Steinberg of swapped BGR565 (PIL's convert('1') differs)",
     scene_dither),
    ("alphablend: Screen mode of L8 with a mask", lambda: scene_alphablend_l8()),
    ("alphablend: 8.8 fixed-point Normal blend (PIL's blend rounds floats)", scene_alphablend),
    ("morph, mix, solarize, lookup, false_color, blend on swapped 565", scene_filters),
]
