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

# Methods called repeatedly before each change through the shared dict.
def call3(o):
    return ",".join(o.m() for _ in range(3))


ns = {"m": lambda self: "first"}
Made = type("Made", (), ns)
Sub = type("Sub", (Made,), {})
s = Sub()
print(call3(s))
ns["m"] = lambda self: "second"
print(call3(s))
del ns["m"]
try:
    s.m()
except AttributeError:
    print("AttributeError")


# A class statement whose body hands its namespace out through locals(),
# directly or from a function it calls: the dict stays the class's namespace.
def grab():
    return locals()


class Grabbed:
    d = grab()

    def m(self):
        return "body"


class Open:
    ns = locals()

    def m(self):
        return "body"


class FromOpen(Open):
    pass


g = Grabbed()
f = FromOpen()
print(call3(g), call3(f))
Grabbed.d["m"] = lambda self: "via grab"
Open.ns["m"] = lambda self: "via locals"
print(call3(g), call3(f))
