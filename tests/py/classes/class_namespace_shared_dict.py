# A class made by type(name, bases, dict) keeps that dict as its namespace:
# storing into or deleting from the dict afterwards changes what instances
# find, at once, at every level of a chain and for namespaces of every size.

def fill(count, tag):
    ns = {}
    for i in range(count):
        ns["m%d" % i] = (lambda t, i: lambda self: "%s%d" % (t, i))(tag, i)
    return ns


def probe(o, names):
    out = []
    for n in names:
        try:
            out.append(getattr(o, n)())
        except AttributeError:
            out.append("-")
    print(" ".join(out))


for count in (2, 7, 20):
    base_ns = fill(count, "B")
    leaf_ns = fill(count // 2, "L")
    Base = type("Base", (), base_ns)
    Leaf = type("Leaf", (Base,), leaf_ns)
    o = Leaf()
    names = ["m0", "m1", "m%d" % (count - 1), "z"]
    probe(o, names)
    base_ns["z"] = lambda self: "Bz"
    probe(o, names)
    leaf_ns["z"] = lambda self: "Lz"
    del leaf_ns["m0"]
    probe(o, names)
    del leaf_ns["z"]
    del base_ns["m%d" % (count - 1)]
    probe(o, names)
