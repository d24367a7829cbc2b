# Integers across the small-int boundary and well beyond it.
edges = [2**30 - 1, 2**30, -2**30, -2**30 - 1, 2**31 - 1, 2**31, -2**31, 2**32, 2**64 + 1, -(3**50)]
for a in edges:
    print(a, type(a).__name__, a + 1, a - 1, -a, abs(a), ~a)
for a in edges:
    for b in (1, -1, 7, -7, 2**30, -(2**33) + 5, 12345678901234567):
        print(a + b, a - b, a * b, a // b, a % b, divmod(a, b))
for a in edges:
    print(a & 0xFFFF0000F, a | -256, a ^ (2**40 - 1), a >> 3, a << 37, a >> 100)
print(2**100, 3**70, (-2)**63, 10**30 // 7, 10**30 % 7)
print(-7 // 2, -7 % 2, 7 % -2, 7 // -2)
print((2**30 - 1) + 1 == 2**30, 2**30 - 1, type(2**30 - 1).__name__)
print(2**64 == 2**64, 2**64 != 2**64 + 1, 2**64 < 2**65, -(2**64) < 2**3, 2**64 > 1.5)
print(1 << 70, (1 << 70) >> 69, (-1) << 40, -(2**70) >> 3)
print(int('123456789012345678901234567890'), int('-0x' + 'f' * 20, 16), int('1_000'), int(' 12 '))
print(int('0x1F', 0), int('0b101', 0), int('0o17', 0), int('zz', 36), int('-42'))
print(2**40 / 2**38, 7 / 2, 2**100 * 0)
print((2**70).bit_length(), (0).bit_length(), (-255).bit_length())
print(divmod(2**70, 3), divmod(-(2**70), 3), divmod(2**70, -3))
print(str(-(10**40)), repr(10**20), '%d' % (3**40), '%x' % (2**70), '%o' % (8**25))
print(3 * 'ab', 2**0 * [1], 2 * (1,))
print(True + 2**40, 2**40 * True, 2**40 - False)
for bad in ['12a', '', ' ', '0x', '1.5']:
    try:
        int(bad)
    except ValueError:
        print('ValueError', repr(bad))
try:
    1 >> -1
except ValueError:
    print('ValueError shift')
try:
    2**70 // 0
except ZeroDivisionError:
    print('ZeroDivisionError')
try:
    (2**70) % 0
except ZeroDivisionError:
    print('ZeroDivisionError')
