# bytearray, memoryview and array: methods shared with bytes, views, casts, element checks.
b = bytearray(b"hello world")
print(b.find(b"o"), b.split(), b.upper(), b.hex(), bytearray.fromhex("4142"), b.decode(), b.replace(b"l", b"L"))
print(b"lo" in b, 111 in b, b.startswith(b"he"), memoryview(b"ab").hex())
m = memoryview(bytearray(4)).cast('H')
print(len(m))
try:
    memoryview(b'ab')[0] = 1
except TypeError as e:
    print("TypeError")
x = bytearray(3)
x[0:2] = b"xy"
print(x, bytearray(b"abc") + b"d", bytearray(b"ab") * 2, bytearray(b"ab") == b"ab", bytearray(b"a") < b"b")
try:
    bytearray("a")
except TypeError as e:
    print(e)
import array
a = array.array("i", [1, 2, 3])
a.append(4)
a.extend([5])
print(a, a[1], a[-1], a[1:3], len(a), list(a), sum(a))
h = array.array("H", [1, 65535])
print(h, array.array("f", [1.5]), array.array("b"))
try:
    array.array("B", [256])
except OverflowError as e:
    print("OverflowError")
