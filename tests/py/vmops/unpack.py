# sequence unpacking, starred targets and swaps
a, b = 1, 2
print(a, b)
a, b = b, a
print(a, b)
a, b, c = [1, 2, 3]
print(a, b, c)
a, b, c = "xyz"
print(a, b, c)
(a, b), c = (1, 2), 3
print(a, b, c)
a, *b = range(5)
print(a, b)
*a, b = range(5)
print(a, b)
a, *b, c = range(5)
print(a, b, c)
a, *b, c = [1, 2]
print(a, b, c)
first, *rest = "hello"
print(first, rest)
for x, *y in [(1, 2, 3), (4,)]:
    print(x, y)
try:
    a, b = 1, 2, 3
except ValueError:
    print("too many")
try:
    a, b, c = [1]
except ValueError:
    print("too few")
try:
    a, *b, c = [1]
except ValueError:
    print("too few for star")
def gen():
    yield 1
    yield 2
a, b = gen()
print(a, b)
a = b = c = 7
print(a, b, c)
x = [0, 0]
x[0], x[1] = 5, 6
print(x)
d = {}
d["k"], d["j"] = 1, 2
print(sorted(d.items()))
class O:
    pass
o = O()
o.p, o.q = "p", "q"
print(o.p, o.q)
a, b, c = 1, 2, 3
a, b, c = c, a, b
print(a, b, c)
(a, (b, (c, d))) = (1, (2, (3, 4)))
print(a, b, c, d)
[a, b] = (9, 8)
print(a, b)
