# slicing and subscripts of lists, tuples, strings, bytes and bytearrays
l = list(range(10))
print(l[2:5], l[:3], l[7:], l[:], l[::2], l[::-1], l[-3:], l[:-7], l[1:8:3], l[8:1:-2])
print(l[100:], l[-100:2], l[5:2])
t = tuple(l)
print(t[1:4], t[2:])
s = "abcdefgh"
print(s[1:3], s[-2:], s[:0], s[3:100])
b = b"bytes!"
print(b[1:4], b[:-1])
ba = bytearray(b"hello world")
print(ba[0:5], ba[6:], ba[-3:])
ba[0:5] = b"HELLO"
print(ba)
ba[5:] = b""
print(ba)
m = l[:]
m[2:4] = ["a", "b", "c"]
print(m)
del m[1:3]
print(m)
m[:] = []
print(m)
i, j = 1, 4
print(l[i:j], s[i:j], l[i:], l[:j])
print(l[3], l[-1], s[0], t[-2])
nested = [[1, 2], [3, 4]]
nested[1][0] = 30
print(nested, nested[0][1])
d = {(1, 2): "tuple key"}
print(d[1, 2])
class G:
    def __getitem__(self, k):
        return k
g = G()
print(g[1], g[1:2], g[1:2:3], g[:], g[::2], g[1, 2])
sl = g[1:None]
print(sl.start, sl.stop, sl.step)
mv = memoryview(bytearray(b"abcdef"))
print(bytes(mv[1:3]), bytes(mv[::1]))
mv[0:2] = b"XY"
print(bytes(mv))
