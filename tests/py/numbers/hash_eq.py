# Hashes agree with equality between floats and integers of every size.
for v in [0, 1, -1, 2**20, 2**30, 2**31, 2**40, -(2**40), 2**64, 3 * 2**60, -(2**100)]:
    f = float(v)
    print(v == f, hash(v) == hash(f))
d = {2**40: 1, 2**30: 2, -(2**33): 3}
print(d[2.0**40], d[float(2**30)], d[-(2.0**33)])
s = {2**64, 5}
print(2.0**64 in s, 5.0 in s)
print(hash(float('inf')) == hash(float('inf')), hash(float('-inf')) == hash(float('-inf')))
print(type(hash(float('nan'))).__name__, type(hash(2**100)).__name__)
print(hash(True) == hash(1), hash(2**30) == hash(2**30))
