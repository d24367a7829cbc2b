# Large dicts and sets: iteration and pop follow the table, so the order of
# keys after inserts, deletes, pops, copies and set algebra is printed as it
# is: string keys (interned and not), ints, bools, big ints and None, then keys
# whose hash and equality belong to their type (floats, bytes, str
# subclasses, class instances) among them.
def digest(seq):
    h = 5381
    for k in seq:
        for c in repr(k):
            h = (h * 33 + ord(c)) & 0xFFFFFF
    return h


def show(name, c):
    keys = list(c)
    values = digest(c.values()) if isinstance(c, dict) else ""
    print(name, len(c), keys[:10], keys[-4:], digest(keys), values)


# Non-interned strings, built at run time.
d = {}
for i in range(700):
    d["k%d" % (i * 7 % 1000)] = i
show("str", d)
print(d["k7"], d.get("k14"), d.get("nope"), "k21" in d, "k2" in d)
for i in range(0, 700, 3):
    del d["k%d" % (i * 7 % 1000)]
show("str-del", d)
for i in range(0, 300, 2):
    d["n%d" % i] = -i
show("str-readd", d)
print(d.pop("n10"), d.pop("n10", "gone"), d.setdefault("n12", 0), d.setdefault("fresh", 99))
show("str-pop", d)

# Interned strings: literals in compiled code are interned; look them up
# with equal strings built at run time and the other way round.
src = "q = {" + ", ".join("'w%d': %d" % (i, i) for i in range(400)) + "}"
g = {}
exec(src, g)
q = g["q"]
show("interned", q)
print(q["w17"], q.get("w" + "399"), ("w%d" % 5) in q, "w400" in q)
for i in range(0, 400, 5):
    q["w%d" % i] = "s%d" % i
for i in range(1, 400, 7):
    del q["w%d" % i]
q["extra"] = 1
show("interned-mix", q)

# Ints with many collisions (multiples of table sizes), then deletions; with
# and without a string key among them.
n = {"marker": 0}
for i in range(2000):
    n[(i * 97) % 4831 + (i % 3) * 4831] = i
show("int", n)
for i in range(0, 2000, 4):
    del n[(i * 97) % 4831 + (i % 3) * 4831]
for i in range(500):
    n[i * 1223] = i
show("int-readd", n)
n2 = {}
for i in range(1500):
    n2[(i * 389) % 2161 + (i % 2) * 2161] = i
for i in range(0, 1500, 5):
    del n2[(i * 389) % 2161 + (i % 2) * 2161]
show("int-only", n2)

# True is 1 and False is 0.
b = {"marker": 0}
for i in range(100):
    b[i] = i
b[True] = "t"
b[False] = "f"
print(b[1], b[0], b[True], list(b)[:3], len(b))
del b[True]
print(1 in b, True in b, len(b))
b[True] = "again"
print(list(b)[-3:], [k for k in b if k is True])

# Big ints beside small ones.
big = {"marker": 0}
for i in range(300):
    big[2 ** 40 + i] = i
    big[i - 150] = -i
print(big[2 ** 40 + 17], big[(2 ** 41) // 2 + 299], 2 ** 40 + 300 in big)
show("bigint", big)

# None with strings.
m = {None: 0}
for i in range(80):
    m["x%d" % i] = i
print(m[None], list(m)[:5], len(m))
del m[None]
print(None in m, len(m))

# popitem walks the table from its start.
p = {}
for i in range(200):
    p["p%d" % i] = i
out = [p.popitem() for _ in range(30)]
print(out[:6], len(p))
p["p0"] = "back"
show("popitem", p)

# copy, then change both sides.
c = d.copy()
c["only-copy"] = 1
del c["k7"]
d["only-orig"] = 2
show("copy", c)
show("orig", d)
cc = c.copy()
for k in list(cc)[:50]:
    del cc[k]
show("copy2", cc)
print(c == d, len(c), len(cc))

# clear and fill again.
d.clear()
print(len(d), list(d))
for i in range(100):
    d["r%d" % i] = i
show("refill", d)

# fromkeys and dict(): same rules.
f = dict.fromkeys(["f%d" % i for i in range(150)], 0)
show("fromkeys", f)
f2 = dict((("z%d" % i), i) for i in range(90))
show("dict", f2)


# Keys that only their own type can hash and compare.
class Key:
    def __init__(self, n):
        self.n = n

    def __hash__(self):
        return self.n % 7

    def __eq__(self, other):
        return isinstance(other, Key) and other.n == self.n

    def __repr__(self):
        return "Key(%d)" % self.n


class S(str):
    pass


d = {}
for i in range(300):
    d["s%d" % i] = i
d[1.5] = "float"
d[Key(3)] = "object"
d[b"s5"] = "bytes"
print(d[1.5], d[Key(3)], d[b"s5"], d["s5"], d.get("s299"), d.get(2.5))
show("mixed", d)
for i in range(300, 600):
    d["s%d" % i] = i
for i in range(0, 600, 4):
    del d["s%d" % i]
show("mixed-more", d)
del d[1.5]
del d[Key(3)]
for i in range(600, 700):
    d["s%d" % i] = i
show("mixed-after", d)

# A str subclass equal to a stored str finds it, stores into it, deletes it.
print(d[S("s1")], S("s2") in d, S("nope") in d)
d[S("s1")] = "sub"
print(d["s1"], type(list(d)[list(d).index("s1")]).__name__)
del d[S("s2")]
print("s2" in d, len(d))

# Floats equal to ints find, replace and remove int keys.
n = {}
for i in range(200):
    n[i] = i
print(n[3.0], 4.0 in n, 4.5 in n)
n[5.0] = "five"
del n[6.0]
print(n[5], 6 in n, len(n), list(n)[:8])
n[6] = "six"
for i in range(200, 260):
    n[i] = i
show("int-float", n)
n[7.25] = "q"
show("int-float2", n)

# Instances whose hashes collide, beside ints.
u = {}
keys = [Key(i) for i in range(120)]
for i in range(150):
    u[i * 7] = i
for k in keys:
    u[k] = k.n
print(u[Key(10)], Key(200) in u, u[14])
for k in keys[::3]:
    del u[k]
show("objects", u)
u.clear()
for i in range(100):
    u["c%d" % i] = i
show("cleared", u)

# A key whose __eq__ raises in a big dict.
class Bad:
    def __hash__(self):
        return 5

    def __eq__(self, other):
        raise ValueError("no compare")


e = {}
for i in range(100):
    e[i] = i
for attempt in ("store", "load"):
    try:
        if attempt == "store":
            e[Bad()] = 1
        else:
            e[Bad()]
    except ValueError as exc:
        print(attempt, "ValueError", exc)
try:
    e[[1]] = 2
except TypeError:
    print("TypeError")
print(len(e), e[5], e[99])


# Sets.
a = set()
for i in range(900):
    a.add("e%d" % (i * 13 % 1200))
show("str", a)
b = set("e%d" % i for i in range(0, 1200, 2))
show("str-b", b)
show("or", a | b)
show("and", a & b)
show("sub", a - b)
show("xor", a ^ b)
print("e13" in a, "e1" in a, len(a.union(["zz"])), a.isdisjoint(["q"]), {"e0", "e13"} <= a)

c = a.copy()
c.add("copy-only")
c.discard("e13")
a.add("orig-only")
show("copy", c)
show("orig", a)
c &= b
show("iand", c)
c |= {"new%d" % i for i in range(70)}
show("ior", c)
c -= set("new%d" % i for i in range(0, 70, 2))
show("isub", c)
c ^= {"e0", "x1", "x2"}
show("ixor", c)
c.intersection_update(a | {"x1", "new1"})
show("iupdate", c)
c.symmetric_difference_update(["e2", "y"])
show("sdupdate", c)

popped = [a.pop() for _ in range(40)]
print(popped[:8], len(a))
a.add(popped[0])
show("after-pop", a)
for x in list(a)[::2]:
    a.remove(x)
show("removed", a)
try:
    a.remove("absent")
except KeyError as e:
    print("KeyError", e)

f = frozenset(b)
print(len(f), "e4" in f, "e5" in f, f == frozenset(b), len(f | a), type(f - a).__name__)

# Ints, True/1, floats equal to ints, big ints.
n = set(range(0, 3000, 3))
n.add("marker")
print(True in n, 1.0 in n, 3.0 in n, 2 ** 40 in n)
n.add(True)
n.add(1)
n.add(3.0)
n.discard(6.0)
show("int", n)
n.add(2.5)
for i in range(3000, 3300):
    n.add(i)
show("int-float", n)
g = set(2 ** 35 + i for i in range(200))
g |= set(range(100))
print(2 ** 35 + 7 in g, 2 ** 35 + 200 in g)
show("bigint", g)
n.clear()
print(len(n), list(n))
n.update(range(100))
show("refill", n)
