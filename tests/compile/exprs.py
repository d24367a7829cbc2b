a = b or c
a = b and not c
a = [b, c], {b}, {b: c}
*a, b = c
a.b = c[d]
c[d] = -a
a = 1.5
a = True if b else False
