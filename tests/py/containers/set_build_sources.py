# Sets built from and combined with every kind of iterable: the table order
# (printed as is) must not depend on how the items are walked, and a source
# changed while it is walked is seen as its iterator would see it.
words = ["w%d" % ((i * 7919) % 97) for i in range(150)]
sources = {
    "list": words,
    "tuple": tuple(words),
    "set": set(words),
    "frozenset": frozenset(words),
    "dict": dict.fromkeys(words),
    "generator": (w for w in words),
    "str": "abracadabra",
    "range": range(0, 90, 3),
}
for name in sorted(sources):
    s = set(sources[name])
    print(name, len(s), list(s)[:8])

a = set(words[:80])
for name in ("list", "tuple", "set", "frozenset"):
    other = {"list": words[60:], "tuple": tuple(words[60:]), "set": set(words[60:]),
             "frozenset": frozenset(words[60:])}[name]
    print(name, "union", list(a.union(other))[:6], len(a.union(other)))
    print(name, "intersection", list(a.intersection(other))[:6], len(a.intersection(other)))
    print(name, "difference", list(a.difference(other))[:6], len(a.difference(other)))
    print(name, "symmetric", list(a.symmetric_difference(other))[:6], len(a.symmetric_difference(other)))
    u = set(a)
    u.update(other)
    print(name, "update", len(u), list(u)[-4:])
b = frozenset(words[30:])
print(sorted(a | b)[:5], len(a | b), len(a & b), len(a - b), len(a ^ b))
print(list(a | b) == list(a.union(b)), list(a ^ b) == list(a.symmetric_difference(b)))
x = set(range(40))
x ^= x
print(x)
y = set(range(10))
y -= y
print(y, len(set(range(5)) & set(range(5))))


# Items whose hash grows the list being walked: the new items are met too.
class Grow:
    def __init__(self, n, into):
        self.n = n
        self.into = into

    def __hash__(self):
        if self.n < 6:
            self.into.append(Grow(self.n + 10, self.into))
        return self.n

    def __eq__(self, other):
        return isinstance(other, Grow) and self.n == other.n


src = []
src.extend([Grow(1, src), Grow(2, src)])
print(sorted(g.n for g in set(src)), len(src))
src2 = []
src2.append(Grow(3, src2))
t = {Grow(100, [])}
t.update(src2)
print(sorted(g.n for g in t), len(src2))
