# Small-integer operators and promotion to big integers on overflow.
a = -2**30
print(a * -1, -a, abs(a))
print(1 << 30, 1 << 62, 3 << 40)
print(-8 >> 100, 8 >> 1, -9 >> 1)
print(7 // 2, -7 // 2, 7 // -2, -7 // -2)
print(7 % 3, -7 % 3, 7 % -3, -7 % -3)
print(divmod(7, 2), divmod(-7, 2))
print(2 ** 10, 3 ** 39, (-2) ** 31, 2 ** -1)
print(0x3FFFFFFF + 1, -0x40000000 - 1)
print(65536 * 65536, 46341 * 46341)
print(12 & 10, 12 | 10, 12 ^ 10, ~5)
print(7 / 2, 1 < 2, 2 <= 1, 3 > 3, 3 >= 3)
x = 5
x += 3
x -= 1
x *= 2
x //= 3
x <<= 2
print(x)
cases = (
    ("1 << -1", lambda: 1 << -1),
    ("1 >> -1", lambda: 1 >> -1),
    ("7 // 0", lambda: 7 // 0),
    ("7 % 0", lambda: 7 % 0),
    ("7 / 0", lambda: 7 / 0),
    ("divmod(7, 0)", lambda: divmod(7, 0)),
)
for text, f in cases:
    try:
        f()
    except (ValueError, ZeroDivisionError) as e:
        print(text, type(e).__name__, e)
print(True + 1, True * 3, 3 in [1, 2, 3], 4 not in (1, 2))
