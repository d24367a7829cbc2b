# Products of two small ints that leave the small-int range become int objects
# that behave exactly like ints built any other way.
edges = [0, 1, -1, 2, -2, 3, 32767, -32768, 46340, 46341, -46341, 65536, -65536,
         (1 << 29) - 1, -(1 << 29), (1 << 30) - 1, -(1 << 30), 1 << 15, 123457, -99991]
seen = set()
for a in edges:
    for b in edges:
        p = a * b
        q = a
        q *= b
        assert p == q, (a, b)
        assert type(p) is int
        assert p == int(str(a)) * int(str(b))
        assert p - a * b == 0
        assert p // (b if b else 1) == (a if b else p)
        assert hash(p) == hash(int(str(p)))
        seen.add(p)
        print(a, b, p, p + 1, -p, p % 7, p >> 3, p == (1 << 60) // (1 << 60) * p)
print(len(seen), sum(seen), max(seen), min(seen))
# Squares along a range cross the boundary one after another.
print(sum(x * x for x in range(30000, 50000, 7)))
print([(x * -x) for x in (32768, 46341, 65535, 1 << 20)])
