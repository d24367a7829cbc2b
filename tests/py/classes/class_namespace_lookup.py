# Lookups through class namespaces of every size: small ones are scanned,
# larger ones followed along the probe chain of the name. Names are added to
# and removed from classes (and through the dict a class was made from) after
# instances exist, at every level of a chain, so that a name found, missed or
# shadowed before must be found, missed or shadowed afresh each time. (A
# class made by type() keeps the very dict it was given; that case is in
# class_namespace_shared_dict.py, since CPython copies it.)

def make_class(name, base, count, tag):
    ns = {}
    for i in range(count):
        ns["m%d" % i] = (lambda t, i: lambda self: "%s.m%d" % (t, i))(tag, i)
    return type(name, (base,), ns), ns


def probe(o, names):
    out = []
    for n in names:
        try:
            out.append(getattr(o, n)())
        except AttributeError:
            out.append("-")
    return " ".join(out)


names = ["m%d" % i for i in range(0, 45, 4)] + ["x", "y"]
for count in (1, 3, 6, 9, 13, 17, 25, 40):
    Base, base_ns = make_class("Base", object, count, "B")
    Mid, mid_ns = make_class("Mid", Base, count // 2, "M")
    Leaf, leaf_ns = make_class("Leaf", Mid, count // 3, "L")
    o = Leaf()
    print(count, probe(o, names))
    # Added to the root after the instance exists, then shadowed lower down.
    Base.x = lambda self: "B.x"
    print(count, probe(o, names))
    Mid.x = lambda self: "M.x"
    Leaf.y = lambda self: "L.y"
    print(count, probe(o, names))
    # Removed again (leaving deleted slots inside probe chains).
    del Mid.x
    for i in range(0, count, 2):
        if "m%d" % i in base_ns:
            delattr(Base, "m%d" % i)
    print(count, probe(o, names))
    Leaf.m0 = lambda self: "L.m0-new"
    Mid.m4 = lambda self: "M.m4-new"
    del Base.x
    print(count, probe(o, names))
    # Put back in the root: found there unless a lower class has it.
    for i in range(0, count, 2):
        setattr(Base, "m%d" % i, (lambda i: lambda self: "B.m%d-back" % i)(i))
    print(count, probe(o, names))

# A class statement with many methods, and instance members shadowing them.
class Wide:
    def a0(self): return "a0"
    def a1(self): return "a1"
    def a2(self): return "a2"
    def a3(self): return "a3"
    def a4(self): return "a4"
    def a5(self): return "a5"
    def a6(self): return "a6"
    def a7(self): return "a7"
    def a8(self): return "a8"
    def a9(self): return "a9"
    def b0(self): return "b0"
    def b1(self): return "b1"
    def b2(self): return "b2"
    def b3(self): return "b3"
    def b4(self): return "b4"
    def b5(self): return "b5"
    def b6(self): return "b6"
    def b7(self): return "b7"
    def b8(self): return "b8"
    def b9(self): return "b9"


class Narrow(Wide):
    def a3(self): return "N.a3"


w = Narrow()
calls = ["a0", "a3", "a9", "b5", "b9"]
for round in range(3):
    print(" ".join(getattr(w, n)() for n in calls))
    if round == 0:
        w.a9 = lambda: "inst.a9"
        del Narrow.a3
    elif round == 1:
        del w.a9
        Wide.b5 = lambda self: "W.b5-new"
        Narrow.b9 = lambda self: "N.b9"
try:
    w.c0()
except AttributeError as e:
    print("AttributeError", e)


# Instances created with many arguments, member tables placed key by key.
class Rec:
    def __init__(self, a, b, c, d, e, f, g):
        self.a = a
        self.b = b
        self.c = c
        self.d = d
        self.e = e
        self.f = f
        self.g = g


recs = [Rec(i, i + 1, i + 2, i + 3, i + 4, i + 5, i + 6) for i in range(5)]
del recs[2].c
recs[2].c = 99
recs[3].h = 7
print([(r.a, r.c, r.g) for r in recs], recs[3].h)
print(sorted(recs[2].__dict__.items()))
