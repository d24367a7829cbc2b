# Small-int products at and past the small-int range, and slice subscriptions
# of containers that take a slice built on the stack (loads, stores, deletes and
# refusals).
edges = [1 << 29, (1 << 30) - 1, 1 << 30, -(1 << 30), 46341, 65536, -65537, 32768]
for a in edges:
    for b in (1, -1, 2, -2, 3, 46340, 65535, -(1 << 30)):
        p = a * b
        print(a, b, p, type(p).__name__, p == b * a, p // b == a)
x = -(1 << 30)
x *= -1
print(x, x - 1, x * x)

l = list(range(10))
print(l[2:5], l[::-2], l[-3:], l[5:2])
l[1:3] = ['a', 'b', 'c']
print(l)
del l[1:3]
print(l)
ba = bytearray(b'abcdef')
print(ba[1:4], ba[:-2])
ba[0:2] = b'XY'
print(ba)
mv = memoryview(b'hello')
print(bytes(mv[1:3]))
try:
    mv[0:1] = b'z'
except TypeError:
    print('TypeError store')
try:
    l[0:2] = 5
except TypeError:
    print('TypeError iterable')
