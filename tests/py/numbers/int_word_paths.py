# Integer operations whose operands fit 64 bits take machine arithmetic; these
# cases sit on every edge of that path (the small-int range, 32, 48 and 63 bits
# of magnitude, overflow of the 64-bit result) and check the value, the type and
# the floor rounding against the general digit arithmetic.
edges = [0, 1, -1, 2, -2, 3, 7, -7, 2**30 - 1, 2**30, -2**30, -2**30 - 1,
         2**31 - 1, 2**31, -2**31, 2**32 - 1, 2**32, -2**32, 2**47 + 3, 2**48, -2**48 + 1,
         2**62, 2**63 - 1, -2**63 + 1, 2**63, -2**63, -2**63 - 1, 2**64 + 5, -(3**45)]
ops = ['+', '-', '*', '//', '%', '&', '|', '^', '<', '<=', '>', '>=', '==', '!=']
funcs = {
    '+': lambda a, b: a + b, '-': lambda a, b: a - b, '*': lambda a, b: a * b,
    '//': lambda a, b: a // b, '%': lambda a, b: a % b, '&': lambda a, b: a & b,
    '|': lambda a, b: a | b, '^': lambda a, b: a ^ b, '<': lambda a, b: a < b,
    '<=': lambda a, b: a <= b, '>': lambda a, b: a > b, '>=': lambda a, b: a >= b,
    '==': lambda a, b: a == b, '!=': lambda a, b: a != b,
}
checksum = 0
for op in ops:
    f = funcs[op]
    line = []
    for a in edges:
        for b in edges:
            try:
                r = f(a, b)
            except ZeroDivisionError:
                r = 'Z'
            line.append(r)
            if type(r) is int:
                checksum = (checksum * 31 + hash(r % 1000003)) % 1000000007
    print(op, line[:12], line[-12:])
print('checksum', checksum)

# Results that land back in the small-int range are small ints again.
big = 2**40
for r in (big - big + 5, (big + 3) % 8, big // 2**20, (big + 1) & 0xFF, big * 0, -big + big):
    print(r, type(r).__name__, r == int(str(r)), hash(r) == hash(int(str(r))))

# Floor division and modulo by powers of two and other divisors, both signs.
for a in (2**40 + 5, -(2**40 + 5), 2**33, -2**33, 3**30, -(3**30)):
    print([(a // d, a % d) for d in (1, 2, 8, 2**16, 2**31, 3, -2, -8, -3, 2**40)])

# In-place forms and mixing with bools and floats.
x = 2**35
x += 2**35
x *= 3
x //= 5
x %= 2**33
x -= True
print(x, x + 0.5 > x, True * 2**40, 2**40 + False)
try:
    (2**40) // 0
except ZeroDivisionError:
    print('ZeroDivisionError')
try:
    (2**40) % 0
except ZeroDivisionError:
    print('ZeroDivisionError')

# sum() keeps a machine total while it fits, then carries on in big integers.
print(sum(range(100000)))
print(sum(x * x for x in range(200000)))
print(sum([2**62, 2**62, 2**62, -2**62]))
print(sum([2**63 - 1, 1, -1]), sum([-2**63 + 1, -1, -1]))
print(sum([1, 2, 3.5, 4]), sum([2**10, 0.5]), sum([1, True, False, 2]))
print(sum([], 7), sum([], 2**70), sum([1, 2], 2**70), sum([2**70, 1], -2**70))
print(sum([[1], [2]], []), sum(((1,), (2,)), ()))
start = 2**80
print(sum([], start) is start)
class N:
    def __init__(self, v):
        self.v = v
    def __radd__(self, other):
        return N(other + self.v)
print(sum([1, 2**40, N(3)], 0).v)
try:
    sum([1, 2**40, 'x'])
except TypeError:
    print('TypeError')
def gen():
    yield 2**40
    yield 5
    raise ValueError('stop')
try:
    sum(gen())
except ValueError as e:
    print('ValueError', e)

# Small-int floor division and modulo, powers of two among the divisors.
vals = [0, 1, -1, 2, -2, 3, -3, 7, -7, 8, -8, 1023, -1023, 1024, -1024, 2**29, -2**29, 2**30 - 1, -2**30, 12345, -12345]
for a in vals:
    print(a, [(a // b, a % b) for b in vals if b])
