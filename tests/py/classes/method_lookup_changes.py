# Method lookups from instances answer afresh after every change to a class:
# a method added, replaced or deleted at any level of a chain of bases, a
# special method changed after the operator has been used, a name of the
# class shadowed by an instance member, classes made and dropped so that new
# ones may take their places, and changes made while a method runs. Each
# method is called several times before each change, so that a lookup made
# before the change would be reused if anything remembered it wrongly.


class Base:
    def m(self):
        return "Base.m"

    def n(self):
        return "Base.n"

    def __eq__(self, other):
        return "Base.eq"

    def __len__(self):
        return 1


class Mid(Base):
    def other(self):
        return "Mid.other"


class Leaf(Mid):
    pass


def calls(o, name, times=3):
    out = []
    for _ in range(times):
        try:
            out.append(str(getattr(o, name)()))
        except AttributeError as e:
            out.append("AttributeError")
        except TypeError:
            out.append("TypeError")
    return ",".join(out)


o = Leaf()
print(calls(o, "m"))
Mid.m = lambda self: "Mid.m"
print(calls(o, "m"))
Leaf.m = lambda self: "Leaf.m"
print(calls(o, "m"))
del Mid.m
print(calls(o, "m"))
del Leaf.m
print(calls(o, "m"))
Base.m = lambda self: "Base.m2"
print(calls(o, "m"))
del Base.m
print(calls(o, "m"))
Base.m = 42
print(calls(o, "m"))
Base.m = staticmethod(lambda: "static")
print(calls(o, "m"))
Base.m = classmethod(lambda cls: "class " + cls.__name__)
print(calls(o, "m"))
Leaf.m = lambda self: "Leaf.m2"
print(calls(o, "m"))

# An instance member hides the class's method, and uncovers it again.
print(calls(o, "n"))
o.n = lambda: "member n"
print(calls(o, "n"))
del o.n
print(calls(o, "n"))

# Special methods changed after the operators have used them.
print(o == 1, o == 2, len(o), len(o))
Mid.__eq__ = lambda self, other: "Mid.eq"
Leaf.__len__ = lambda self: 7
print(o == 1, o == 2, len(o), len(o))
del Mid.__eq__
del Leaf.__len__
print(o == 1, o == 2, len(o), len(o))

# Another instance of another class of the chain sees the same changes.
mid = Mid()
print(calls(mid, "m"), calls(o, "other"))
Mid.other = lambda self: "Mid.other2"
print(calls(mid, "other"), calls(o, "other"))

# A subclass made after lookups were made on its bases.
class Late(Leaf):
    def other(self):
        return "Late.other"


late = Late()
print(calls(late, "other"), calls(late, "m"), calls(o, "other"))

# Methods changed while one of them runs.
class Runner:
    def step(self):
        Runner.step = lambda self: "replaced"
        return "first"


r = Runner()
print(r.step(), r.step(), r.step())

# Classes made and dropped over and over: each new class answers with its own
# methods, wherever it is placed.
import gc

results = []
for i in range(60):
    ns = {}
    exec("class K%d:\n    def who(self):\n        return %d\n" % (i % 3, i), ns)
    K = ns["K%d" % (i % 3)]
    k = K()
    results.append(k.who() == i and k.who() == i)
    del K, k, ns
    if i % 7 == 0:
        gc.collect()
print(all(results))

# The same through class statements in a function, with a chain each time.
def make(i):
    class A:
        def f(self):
            return i

    class B(A):
        pass

    return B()


vals = []
for i in range(40):
    b = make(i)
    vals.append(b.f() == i and b.f() == i)
    if i % 5 == 0:
        gc.collect()
print(all(vals))

# Multiple bases and native bases: the general walk, changed as well.
class Left:
    def who(self):
        return "Left"


class Right:
    def who(self):
        return "Right"


class Both(Left, Right):
    pass


class Listy(list):
    def who(self):
        return "Listy"


both = Both()
lst = Listy([1, 2])
print(calls(both, "who"), calls(lst, "who"), lst.count(1))
del Left.who
Listy.who = lambda self: "Listy2"
print(calls(both, "who"), calls(lst, "who"))

# __set_name__ hooks that change the class being made.
class Hook:
    def __set_name__(self, owner, name):
        owner.hooked = lambda self: "hooked " + name


class WithHook:
    h = Hook()

    def hooked(self):
        return "original"


print(calls(WithHook(), "hooked"))

# A method defined by exec() inside the class body.
class Execd:
    exec("def made(self):\n    return 'made'\n")


print(calls(Execd(), "made"))

# A method replaced by a property in a class that has no subclass yet.
class Prop:
    def v(self):
        return "method"


p = Prop()
print(p.v(), p.v())
Prop.v = property(lambda self: "property")
print(p.v, p.v)

# Reads from the class objects themselves: static and class methods,
# functions and plain values, changed at every level after being read.
class CBase:
    K = "CBase.K"

    @staticmethod
    def s():
        return "CBase.s"

    @classmethod
    def c(cls):
        return "CBase.c " + cls.__name__

    def f(self):
        return "CBase.f"


class CMid(CBase):
    pass


class CLeaf(CMid):
    pass


def class_reads():
    out = []
    for _ in range(2):
        out.append(CLeaf.K)
        out.append(CLeaf.s())
        out.append(CLeaf.c())
        out.append(CLeaf.f(None))
    return " ".join(out)


print(class_reads())
CMid.K = "CMid.K"
CMid.s = staticmethod(lambda: "CMid.s")
print(class_reads())
CLeaf.c = classmethod(lambda cls: "CLeaf.c " + cls.__name__)
CBase.f = lambda self: "CBase.f2"
print(class_reads())
del CMid.K
del CMid.s
del CLeaf.c
print(class_reads())
del CBase.K
try:
    CLeaf.K
except AttributeError:
    print("AttributeError")
