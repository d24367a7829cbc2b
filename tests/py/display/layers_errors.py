# Tile grids, groups, shapes and the tile palette mapper: argument checks,
# membership rules and placement overflow.
import displayio, vectorio, tilepalettemapper


def setitem(o, i, v):
    o[i] = v


def check(f):
    try:
        r = f()
        print("ok", r)
    except Exception as e:
        print(type(e).__name__, e)


b = displayio.Bitmap(16, 8, 4)
p = displayio.Palette(4)
check(lambda: displayio.TileGrid(5, pixel_shader=p))
check(lambda: displayio.TileGrid(b, pixel_shader=5))
check(lambda: displayio.TileGrid(b))
check(lambda: displayio.TileGrid(b, p))
check(lambda: displayio.TileGrid(b, pixel_shader=p, tile_width=3))
check(lambda: displayio.TileGrid(b, pixel_shader=p, tile_width=4, tile_height=3))
check(lambda: displayio.TileGrid(b, pixel_shader=p, tile_width=4, tile_height=4, default_tile=8))
check(lambda: displayio.TileGrid(displayio.Bitmap(0, 4, 2), pixel_shader=p))
t = displayio.TileGrid(b, pixel_shader=p, width=3, height=2, tile_width=4, tile_height=4, default_tile=7, x=5, y=6)
print(t.width, t.height, t.tile_width, t.tile_height, t.x, t.y, t[0], t[5], t[2, 1])
check(lambda: t[6])
check(lambda: t[3, 0])
check(lambda: t[0, -1])
check(lambda: setitem(t, 0, 8))
check(lambda: setitem(t, (0, 0), -1))
check(lambda: t[0:2])
t[1, 1] = 3
print(t[4], t.contains((5, 6, 0)), t.contains((16, 13, 0)), t.contains((17, 6, 0)), t.contains((4, 6, 0)))
check(lambda: setattr(t, "bitmap", displayio.Bitmap(8, 8, 4)))
check(lambda: setattr(t, "bitmap", 3))
t.bitmap = displayio.Bitmap(16, 8, 2)
check(lambda: setattr(t, "pixel_shader", None))
t.flip_x = True
t.transpose_xy = True
print(t.flip_x, t.flip_y, t.transpose_xy, t.hidden)
big = displayio.TileGrid(displayio.Bitmap(300, 1, 2), pixel_shader=p, width=3, tile_width=1, tile_height=1)
big[2] = 299
print(big[2], big[0])

check(lambda: displayio.Group(scale=0))
check(lambda: displayio.Group(scale=32768))
g = displayio.Group(x=1, y=2, scale=3)
print(g.x, g.y, g.scale, len(g), bool(g), g.hidden)
check(lambda: setattr(g, "scale", 0))
check(lambda: g.append(5))
check(lambda: g.append(p))
g.append(t)
check(lambda: g.append(t))
g2 = displayio.Group()
check(lambda: g2.append(t))
check(lambda: g2.index(t))
g.remove(t)
g2.append(t)
print(len(g), len(g2), g2.index(t), g2[0] is t, bool(g2))
check(lambda: g2[0:1])
check(lambda: g2[1])
check(lambda: g2.pop(3))
check(lambda: displayio.Group.append(p, t))
g2.insert(0, g)
print(g2.index(g), g2.index(t), g2.pop(0) is g, len(g2))
g2[0] = big
print(g2[0] is big, len(g2))
del g2[0]
print(len(g2))
g2.append(g)
check(lambda: g.append(g2))

# placements that would not fit their fields are refused, not wrapped
outer = displayio.Group(scale=16)
inner = displayio.Group(scale=16)
check(lambda: outer.append(inner))
print(len(outer))
inner.scale = 7
outer.append(inner)
check(lambda: setattr(inner, "scale", 8))
print(inner.scale)
far = displayio.Group(x=20000)
scaled = displayio.Group(scale=2)
check(lambda: scaled.append(far))
near = displayio.Group(x=10000)
scaled.append(near)
check(lambda: setattr(near, "x", 20000))
print(near.x)
grid = displayio.TileGrid(b, pixel_shader=p, x=30000)
check(lambda: scaled.append(grid))

c = vectorio.Circle(pixel_shader=p, radius=1)
print([(x, y) for y in range(-2, 3) for x in range(-2, 3) if c.contains(x, y)])
c.radius = 2
print(len([(x, y) for y in range(-3, 4) for x in range(-3, 4) if c.contains(x, y)]))
c.radius = -4
print(c.radius, c.location, c.color_index, c.hidden)
check(lambda: vectorio.Circle(pixel_shader=p, radius=0))
check(lambda: vectorio.Circle(p, radius=3))
check(lambda: vectorio.Circle(pixel_shader=b, radius=3))
check(lambda: vectorio.Polygon(pixel_shader=p, points=[(0, 0), (1, 1)]))
check(lambda: vectorio.Polygon(pixel_shader=p, points=[(0, 0), (1, 1), (2,)]))
check(lambda: vectorio.Polygon(pixel_shader=p, points=[(0, 0), (1, 1), (2, 40000)]))
check(lambda: vectorio.Rectangle(pixel_shader=p, width=3, height=0))
r = vectorio.Rectangle(pixel_shader=p, width=3, height=2, x=5, y=7)
print(r.contains(7, 8), r.contains(8, 8), r.contains(5, 7), r.contains(5, 9))
sq = vectorio.Polygon(pixel_shader=p, points=[(0, 0), (10, 0), (10, 10), (0, 10)])
print(sq.contains(9, 9), sq.contains(10, 5), sq.contains(0, 0), sq.points)
sq.points = [(1, 1), (3, 1), (2, 3)]
print(sq.points)
check(lambda: setattr(r, "pixel_shader", 3))
check(lambda: setattr(r, "x", 40000))
r.location = (1, 2)
print(r.x, r.y)
gs = displayio.Group()
gs.append(r)
check(lambda: displayio.Group().append(r))

m = tilepalettemapper.TilePaletteMapper(p, 3)
check(lambda: tilepalettemapper.TilePaletteMapper(b, 3))
tg = displayio.TileGrid(b, pixel_shader=m, width=2, height=2, tile_width=4, tile_height=4)
print(m.width, m.height, m.tilegrid is tg, m.pixel_shader is p, m[0], m[1, 1])
check(lambda: displayio.TileGrid(b, pixel_shader=m))
check(lambda: setitem(m, 0, [1, 2, 3, 0]))
check(lambda: setitem(m, 0, [4]))
check(lambda: m[4])
check(lambda: m[0:1])
m[3] = [2, 1]
print(m[1, 1])

ins = displayio.Group()
l1, l2, l3 = displayio.Group(), displayio.Group(), displayio.Group()
ins.insert(0, l1)
ins.insert(1, l2)
ins.insert(-1, l3)
print(ins.index(l1), ins.index(l2), ins.index(l3))
check(lambda: ins.insert(7, displayio.Group()))
check(lambda: ins.insert(0, l1))
print(len(ins))

# an empty group outside any tree takes any scale; children need a placement that fits
big = displayio.Group()
big.scale = 200
print(big.scale)
check(lambda: big.append(displayio.Group()))
big.scale = 3
big.append(displayio.Group())
check(lambda: setattr(big, "scale", 200))
print(big.scale, len(big))
