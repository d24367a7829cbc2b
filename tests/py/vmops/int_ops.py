# small-integer arithmetic on the fast paths and where it overflows into big ints
big = 2 ** 30
print(big, big - 1, -big, -big - 1, type(big).__name__)
a = 1073741823
print(a + 1, a + a, a * 2, -a - 2, a - (-a))
b = -1073741824
print(b - 1, -b, b * -1, b // -1, abs(b))
print(7 // 2, -7 // 2, 7 // -2, -7 // -2, 7 % 3, -7 % 3, 7 % -3, -7 % -3)
print(divmod(17, 5), divmod(-17, 5))
print(3 * 4, -3 * 4, 46341 * 46341, 65536 * 16384, 65536 * -16384)
print(1 << 29, 1 << 30, 1 << 31, 1 << 62, -1 << 40)
print(-8 >> 1, -8 >> 100, 8 >> 1, 255 >> 4)
print(6 & 3, 6 | 3, 6 ^ 3, ~5, ~-1, -6 & 0xFF)
print(2 ** 10, 2 ** 0, (-2) ** 3, 3 ** 40, 10 ** 18)
x = 0
for i in range(1000):
    x += i
print(x)
x = 1
for i in range(40):
    x *= 3
print(x)
x = 0
for i in range(100):
    x -= 12345678
print(x)
print(5 < 7, 7 < 5, 5 <= 5, 5 >= 6, 5 == 5, 5 != 5)
print(-5 < 5, 1073741823 > -1073741824, big > a, a < big, big == 2 ** 30)
n = 10
n += 5
n -= 3
n *= 2
n //= 5
n %= 3
n <<= 4
n >>= 1
n |= 1
n &= 0xF
n ^= 2
print(n)
print(-(-5), +5, -(0), ~0)
print(int("123") + 1, 0x10, 0o17, 0b101)
print(abs(-7), abs(7), max(3, 9, 2), min(3, 9, 2))
print(True + 1, False * 5, 1 == True, hash(5) == hash(5))
print(12345678901234567890 // 1234567, 12345678901234567890 % 1234567)
print((a + 1) - 1 == a, type((a + 1) - 1).__name__)
