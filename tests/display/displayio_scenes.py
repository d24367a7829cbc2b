"""Scenes of the displayio object graph and vectorio shapes: each builds a tree
on ombrix and the same picture independently with PIL."""

from PIL import Image, ImageDraw

from scenes_common import pattern, show565, through565, values_code

W, H = 64, 48
COLORS = [0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0xFFFFFF,
          0x804020, 0x208040, 0x402080, 0x808080, 0xC0C0C0, 0x123456, 0xFEDCBA, 0x0F0F0F]


def rgb(c):
    return ((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF)


def palette_colors(n):
    return [COLORS[i % 16] ^ (i * 0x010203 & 0xFFFFFF if i >= 16 else 0) for i in range(n)]


def p_image(w, h, values, colors):
    """A palette image in PIL from stored values and RGB888 colours."""
    im = Image.new("P", (w, h))
    im.putdata(values)
    flat = []
    for c in colors[:256]:
        flat += list(rgb(c))
    im.putpalette(flat + [0] * (768 - len(flat)))
    return im.convert("RGB")


def canvas():
    return Image.new("RGB", (W, H))


PROLOGUE = "import displayio, vectorio\n"



def palette_code(name, colors):
    return "%s = displayio.Palette(%d)\nfor _i, _c in enumerate(%r):\n    %s[_i] = _c\n" % (
        name, len(colors), colors, name)


# ---- palette bitmaps of 1, 2, 4 and 8 bits

def scene_palette_depths():
    prog = PROLOGUE + "root = displayio.Group()\n"
    ref = canvas()
    places = [(1, 2, 2, 13, 9), (2, 20, 3, 11, 7), (16, 2, 24, 17, 10), (256, 33, 20, 23, 19)]
    for n, (count, x, y, w, h) in enumerate(places):
        values = pattern(w, h, count, seed=n + 3)
        colors = palette_colors(count)
        prog += values_code("b%d" % n, w, h, count, values) + palette_code("p%d" % n, colors)
        prog += "root.append(displayio.TileGrid(b%d, pixel_shader=p%d, x=%d, y=%d))\n" % (n, n, x, y)
        prog += "assert b%d.bits_per_value == %d\n" % (n, {1: 1, 2: 1, 16: 4, 256: 8}[count] if count != 2 else 1)
        ref.paste(p_image(w, h, values, colors), (x, y))
    return prog, through565(ref)


# ---- colour-converted bitmaps with transparency, over a background grid

def scene_color_converters():
    bg_vals = [0] * (W * H)
    prog = PROLOGUE + values_code("bg", 1, 1, 2, [1]) + palette_code("bgp", [0, 0x3050A0])
    prog += "root = displayio.Group()\nroot.append(displayio.TileGrid(bg, pixel_shader=bgp, width=%d, height=%d))\n" % (W, H)
    ref = Image.new("RGB", (W, H), rgb(0x3050A0))
    cases = [
        ("RGB565", 2, 2, lambda v: (((v >> 11) & 0x1F) << 3, ((v >> 5) & 0x3F) << 2, (v & 0x1F) << 3)),
        ("RGB565_SWAPPED", 22, 2, lambda v: (((v & 0xFF) >> 3) << 3, (((((v & 0xFF) << 8) | (v >> 8)) >> 5) & 0x3F) << 2,
                                            ((v >> 8) & 0x1F) << 3)),
        ("RGB888", 42, 2, lambda v: ((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF)),
        ("RGB555", 2, 24, lambda v: tuple(((f << 3) | (f >> 2)) for f in ((v >> 10) & 0x1F, (v >> 5) & 0x1F, v & 0x1F))),
        ("BGR565", 22, 24, lambda v: ((v & 0x1F) << 3, ((v >> 5) & 0x3F) << 2, ((v >> 11) & 0x1F) << 3)),
        ("L8", 42, 24, lambda v: (v & 0xFF,) * 3),
    ]
    # stored values past the end of a palette are transparent
    short_vals = pattern(9, 5, 8, seed=99)
    short_cols = [0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF]
    prog += values_code("sv", 9, 5, 8, short_vals) + palette_code("sp", short_cols)
    prog += "root.append(displayio.TileGrid(sv, pixel_shader=sp, x=54, y=42))\n"
    spx = ref.load()
    for i, v in enumerate(short_vals):
        if v < 4 and 54 + i % 9 < W and 42 + i // 9 < H:
            spx[54 + i % 9, 42 + i // 9] = rgb(short_cols[v])
    for n, (space, x, y, widen) in enumerate(cases):
        w, h = 17, 19
        values = pattern(w, h, 65536, seed=40 + n)
        transparent = values[5]
        prog += values_code("c%d" % n, w, h, 65536, values)
        prog += "cc%d = displayio.ColorConverter(input_colorspace=displayio.Colorspace.%s)\n" % (n, space)
        prog += "cc%d.make_transparent(%d)\n" % (n, transparent)
        prog += "root.append(displayio.TileGrid(c%d, pixel_shader=cc%d, x=%d, y=%d))\n" % (n, n, x, y)
        px = ref.load()
        for i, v in enumerate(values):
            if v == transparent:
                continue
            px[x + i % w, y + i // w] = widen(v)
    return prog, through565(ref)


# ---- tile grids: tiles, changes, flips and transposes

TILE_SRC_W, TILE_SRC_H, TW, TH = 12, 8, 6, 4


def tile_source():
    values = pattern(TILE_SRC_W, TILE_SRC_H, 8, seed=77)
    colors = COLORS[:8]
    return values, colors, p_image(TILE_SRC_W, TILE_SRC_H, values, colors)


def grid_image(src, tiles, gw, gh):
    im = Image.new("RGB", (gw * TW, gh * TH))
    per_row = TILE_SRC_W // TW
    for i, t in enumerate(tiles):
        sx, sy = (t % per_row) * TW, (t // per_row) * TH
        im.paste(src.crop((sx, sy, sx + TW, sy + TH)), ((i % gw) * TW, (i // gw) * TH))
    return im


def scene_tilegrids():
    values, colors, src = tile_source()
    prog = PROLOGUE + values_code("src", TILE_SRC_W, TILE_SRC_H, 8, values) + palette_code("pal", colors)
    prog += "root = displayio.Group()\n"
    ref = canvas()
    variants = [(False, False, False), (True, False, False), (False, True, False), (True, True, False),
                (False, False, True), (True, False, True), (False, True, True), (True, True, True)]
    gw, gh = 3, 2
    for n, (fx, fy, tr) in enumerate(variants):
        tiles = [(n + i) % 4 for i in range(gw * gh)]
        x, y = (n % 4) * 16, (n // 4) * 24
        prog += "g%d = displayio.TileGrid(src, pixel_shader=pal, width=%d, height=%d, tile_width=%d, tile_height=%d, x=%d, y=%d)\n" % (
            n, gw, gh, TW, TH, x, y)
        prog += "root.append(g%d)\n" % n
        # change tiles after the grid is in the tree
        for i, t in enumerate(tiles):
            prog += "g%d[%d, %d] = %d\n" % (n, i % gw, i // gw, t)
        prog += "g%d.flip_x = %s\ng%d.flip_y = %s\ng%d.transpose_xy = %s\n" % (n, fx, n, fy, n, tr)
        im = grid_image(src, tiles, gw, gh)
        if fx:
            im = im.transpose(Image.FLIP_LEFT_RIGHT)
        if fy:
            im = im.transpose(Image.FLIP_TOP_BOTTOM)
        if tr:
            im = im.transpose(Image.TRANSPOSE)
        ref.paste(im, (x, y))
    return prog, through565(ref)


# ---- nested scaled and hidden groups

def scene_groups():
    values, colors, src = tile_source()
    prog = PROLOGUE + values_code("src", TILE_SRC_W, TILE_SRC_H, 8, values) + palette_code("pal", colors)
    prog += """root = displayio.Group()
outer = displayio.Group(scale=2, x=3, y=1)
root.append(outer)
outer.append(displayio.TileGrid(src, pixel_shader=pal, x=1, y=1))
inner = displayio.Group(x=8, y=5)
outer.append(inner)
inner.scale = 2
inner.append(displayio.TileGrid(src, pixel_shader=pal, width=1, height=1, tile_width=6, tile_height=4, default_tile=3))
hidden = displayio.Group(x=40, y=30)
hidden.append(displayio.TileGrid(src, pixel_shader=pal))
root.append(hidden)
hidden.hidden = True
parent = displayio.Group(x=45, y=2)
child = displayio.Group()
child.append(displayio.TileGrid(src, pixel_shader=pal))
parent.append(child)
root.append(parent)
parent.hidden = True
parent.hidden = False
child2 = displayio.Group(x=45, y=14)
child2.hidden = True
child2.append(displayio.TileGrid(src, pixel_shader=pal))
root.append(child2)
outer.x = 2
"""
    ref = canvas()
    big = src.resize((TILE_SRC_W * 2, TILE_SRC_H * 2), Image.NEAREST)
    ref.paste(big, (2 + 2, 1 + 2))
    tile3 = src.crop((6, 4, 12, 8)).resize((24, 16), Image.NEAREST)
    ref.paste(tile3, (2 + 8 * 2, 1 + 5 * 2))
    ref.paste(src, (45, 2))
    return prog, through565(ref)


# ---- shapes: every type, with colour index and position changes

def circle_inside(r, x, y):
    a, b = abs(x), abs(y)
    return a + b <= r or (a <= r and b <= r and a * a + b * b <= r * r)


def polygon_inside(points, x, y):
    wn = 0
    n = len(points)
    for i in range(n):
        (x1, y1), (x2, y2) = points[i], points[(i + 1) % n]
        s = (x2 - x1) * (y - y1) - (x - x1) * (y2 - y1)
        if y1 <= y:
            if y2 > y and s > 0:
                wn += 1
        elif y2 <= y and s < 0:
            wn -= 1
    return wn != 0


def scene_shapes():
    colors = [0x000000, 0xFF8000, 0x00C0FF, 0x40FF40, 0xFF40FF]
    points = [(0, 0), (14, 3), (9, 12), (2, 9)]
    prog = PROLOGUE + palette_code("pal", colors) + """
pal.make_transparent(0)
root = displayio.Group()
g = displayio.Group(x=2, y=3)
root.append(g)
c = vectorio.Circle(pixel_shader=pal, radius=7, x=10, y=10, color_index=1)
r = vectorio.Rectangle(pixel_shader=pal, width=13, height=6, x=20, y=2, color_index=2)
p = vectorio.Polygon(pixel_shader=pal, points=%r, x=40, y=20, color_index=3)
hide = vectorio.Rectangle(pixel_shader=pal, width=5, height=5, x=1, y=30, color_index=1)
for s in (c, r, p, hide):
    g.append(s)
c.color_index = 4
r.location = (22, 25)
p.x = 44
c.radius = -6
hide.hidden = True
t = vectorio.Rectangle(pixel_shader=pal, width=4, height=4, x=0, y=0, color_index=0)
g.append(t)
""" % (points,)
    ref = canvas()
    px = ref.load()
    d = ImageDraw.Draw(ref)
    d.rectangle((2 + 22, 3 + 25, 2 + 22 + 12, 3 + 25 + 5), fill=rgb(colors[2]))
    for y in range(H):
        for x in range(W):
            if circle_inside(6, x - 12, y - 13):
                px[x, y] = rgb(colors[4])
            elif polygon_inside(points, x - 46, y - 23):
                px[x, y] = rgb(colors[3])
    # order: circle then rectangle then polygon: later shapes are in front
    for y in range(H):
        for x in range(W):
            if polygon_inside(points, x - 46, y - 23):
                px[x, y] = rgb(colors[3])
    return prog, through565(ref)


SCENES = [
    ("palette bitmaps of 1, 2, 4 and 8 bits", scene_palette_depths),
    ("565, 555, 888 and L8 converted bitmaps with a transparent value; values past a palette", scene_color_converters),
    ("flipped and transposed tile grids with changed tiles", scene_tilegrids),
    ("nested scaled and hidden groups", scene_groups),
    ("shapes with colour index and position changes (the shapes' own inside rules, not PIL's ellipse/polygon)", scene_shapes),
]
