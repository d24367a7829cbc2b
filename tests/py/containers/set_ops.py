# set and frozenset: algebra, methods, comparisons (printed sorted).
def err(f):
    try:
        f()
    except Exception as e:
        return type(e).__name__
    return "no error"

s = {3, 1, 2}
s.add(4)
s.discard(9)
s.remove(1)
print(sorted(s), len(s), 2 in s, 9 in s)
a = {1, 2, 3}
b = {2, 3, 4}
print(sorted(a | b), sorted(a & b), sorted(a - b), sorted(a ^ b))
print(sorted(a.union([9])), sorted(a.intersection([1, 7])), sorted(a.difference([1])), sorted(a.symmetric_difference([3, 5])))
print(a < b, {1} < a, a <= a, a > {1}, a >= a, a == {3, 2, 1}, a != b)
print(a.issubset({1, 2, 3, 4}), a.issuperset([1]), a.isdisjoint({7}), a.isdisjoint([1]))
c = set(a)
c |= {10}
c &= {1, 10}
c -= {1}
c ^= {11}
print(sorted(c))
c.update([20, 21], {22})
c.difference_update({20})
c.intersection_update({21, 22, 11})
c.symmetric_difference_update({21, 30})
print(sorted(c))
p = c.pop()
print(len(c), p in (11, 22, 30))
print(err(lambda: set().pop()), err(lambda: s.remove(99)), err(lambda: {[1]}))
f = frozenset([1, 2])
print(sorted(f), hash(f) == hash(frozenset([2, 1])), f == {1, 2}, {1, 2} == f, sorted(f | {3}))
print(err(lambda: f.add(3)), set(), frozenset(), len(set("hello")))
print(sorted({x % 3 for x in range(10)}))
