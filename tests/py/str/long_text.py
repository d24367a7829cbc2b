# Texts longer than any interned string: equality, hashing, dict and set use,
# and building them by join, %, format, replace, slicing and concatenation.
base = "".join(["k%d;" % i for i in range(200)])
print(len(base) > 255)
copies = [
    base[:],
    base[0:],
    "%s" % base,
    "{}".format(base),
    base.replace("k", "k"),
    ";".join(base.split(";")),
    base[:100] + base[100:],
    "".join([base]),
    str(bytes(base, "utf-8"), "utf-8"),
    bytes(base, "utf-8").decode(),
]
for c in copies:
    print(c == base, hash(c) == hash(base), len(c))
d = {base: 1}
for c in copies:
    d[c] = d[c] + 1
print(d[base], len(d))
s = set(copies)
print(len(s), base in s, (base + "x") in s)
# one byte apart at the end, at the start, and in length
other = base[:-1] + "X"
print(other == base, other != base, base < other, (base + "k") > base)
print({base: 1, other: 2}[other], {base, other} == {other, base})
b = bytes(base, "utf-8")
print(hash(b) == hash(bytes(base, "utf-8")), b == base.encode(), {b: 3}[base.encode()])
# just around the length limit: 255 and 256 bytes
for n in (254, 255, 256, 257):
    t = "q" * n
    u = "".join(["q"] * n)
    print(n, t == u, hash(t) == hash(u), {t: n}[u], u in {t}, t is u or len(t) > 0)
