# Positional calls of functions whose code headers are longer than the common
# ones: many parameters, many locals, long line tables, defaults; each with
# the right frame, the defaults in their places and the argument errors.
def six(a, b, c, d, e, f):
    return (a, b, c, d, e, f)


def nine(a, b, c, d, e, f, g, h, i=9):
    return [a, b, c, d, e, f, g, h, i]


def many_locals(a, b, c=3):
    v0 = v1 = v2 = v3 = v4 = v5 = v6 = v7 = v8 = v9 = a
    w0 = w1 = w2 = w3 = w4 = w5 = w6 = w7 = w8 = w9 = b
    x0 = x1 = x2 = x3 = x4 = x5 = x6 = x7 = x8 = x9 = c
    y0 = y1 = y2 = y3 = y4 = y5 = y6 = y7 = y8 = y9 = a + b
    z0 = z1 = z2 = z3 = z4 = z5 = z6 = z7 = z8 = z9 = b + c
    u0 = u1 = u2 = u3 = u4 = u5 = u6 = u7 = u8 = u9 = a * c
    t0 = t1 = t2 = t3 = t4 = t5 = t6 = t7 = t8 = t9 = 7
    return v9 + w8 + x7 + y6 + z5 + u4 + t3 + v0 + w0 + x0


def long_body(a, b, c, d, e, f, g=70):
    r = a
    r = r + b
    r = r + c

    r = r + d

    r = r + e


    r = r + f
    # spread over many lines so the line table grows


    r = r + g
    return r


class Point:
    def __init__(self, x, y, z, w, u, v):
        self.x = x
        self.y = y
        self.z = z
        self.w = w
        self.u = u
        self.v = v

    def total(self):
        return self.x + self.y + self.z + self.w + self.u + self.v


def deep(n, a, b, c, d, e):
    if n == 0:
        return a + b + c + d + e
    return deep(n - 1, b, c, d, e, a) + 1


for k in range(3):
    print(six(k, 2, 3, 4, 5, 6), nine(1, 2, 3, 4, 5, 6, 7, 8), nine(1, 2, 3, 4, 5, 6, 7, 8, k))
    print(many_locals(k, 2), many_locals(k, 2, 5), long_body(1, 2, 3, 4, 5, k), long_body(1, 2, 3, 4, 5, 6, k))
    print(Point(1, 2, 3, 4, 5, k).total(), deep(10, k, 1, 2, 3, 4))

for call in (lambda: six(1, 2, 3, 4, 5), lambda: six(1, 2, 3, 4, 5, 6, 7), lambda: nine(1, 2),
             lambda: many_locals(1), lambda: long_body(1, 2, 3, 4, 5, 6, 7, 8), lambda: Point(1, 2)):
    try:
        call()
    except TypeError as e:
        print('TypeError', e)
print(six(1, 2, 3, 4, f=6, e=5), nine(1, 2, 3, 4, 5, 6, 7, h=0))


# The frames take exactly their room on the Python stack: the depth reached
# before it runs out is the same on every run.
depth = 0


def probe(n, a, b, c, d, e):
    global depth
    depth = n
    return probe(n + 1, b, c, d, e, a)


reached = []
for k in range(2):
    try:
        probe(0, 1, 2, 3, 4, 5)
    except RuntimeError as e:
        reached.append(depth)
print(reached[0] == reached[1], reached[0] > 5)
