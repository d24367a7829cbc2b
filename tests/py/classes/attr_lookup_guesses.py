# Attribute lookups remember where a name was last found and which names any
# instance has ever held; every way of changing an instance or a class must
# still be seen by the next lookup.


class A:
    def m(self):
        return "A.m"

    def n(self):
        return "A.n"


class B(A):
    def n(self):
        return "B.n"


a = A()
b = B()
for _ in range(3):
    print(a.m(), a.n(), b.m(), b.n())

# An instance attribute named like a method hides it, for that instance only.
b.m = lambda: "b.m attr"
print(b.m(), B().m(), a.m())
del b.m
print(b.m())

# object.__setattr__ stores a name no store statement used before.
object.__setattr__(a, "n", lambda: "a.n via setattr")
print(a.n(), A().n())
object.__delattr__(a, "n")
print(a.n())

# Changing a class, then a base: the next lookup sees it.
for i in range(3):
    print(i, b.n(), b.m())
    if i == 0:
        B.n = lambda self: "B.n replaced"
    elif i == 1:
        del B.n
        A.m = lambda self: "A.m replaced"

# Instances of one class with different layouts share the slot guesses.
class P:
    pass


ps = []
for order in ("xyz", "zyx", "yxz", "x", "zy"):
    p = P()
    for name in order:
        setattr(p, name, name.upper() + order)
    ps.append(p)
for p in ps:
    print([getattr(p, name, None) for name in "xyz"])
for p in reversed(ps):
    print([getattr(p, name, None) for name in "zyx"])

# Growing an instance past several table sizes keeps every value reachable.
p = P()
for i in range(40):
    setattr(p, "f%d" % i, i)
    if getattr(p, "f%d" % (i // 2)) != i // 2:
        print("lost", i)
print(sum(getattr(p, "f%d" % i) for i in range(40)))
for i in range(0, 40, 3):
    delattr(p, "f%d" % i)
print(sum(getattr(p, "f%d" % i, 0) for i in range(40)))

# The namespace dict given to type() stays the class's namespace (it is not
# copied), so later changes to the dict change the class.
ns = {"v": 1}
C = type("C", (), ns)
c = C()
print(c.v)
ns["v"] = 2
print(c.v)
del ns["v"]
print(hasattr(c, "v"))
ns["w"] = lambda self: "w"
print(c.w())


# Multiple bases, depth first and left to right.
class L:
    def who(self):
        return "L"


class R:
    def who(self):
        return "R"

    def only_r(self):
        return "only R"


class LR(L, R):
    pass


x = LR()
for _ in range(2):
    print(x.who(), x.only_r())
L.who = lambda self: "L2"
print(x.who())
del L.who
print(x.who())


# A subclass of a native type still finds the native methods.
class MyList(list):
    def total(self):
        return sum(self)


ml = MyList([1, 2, 3])
for _ in range(2):
    ml.append(4)
    print(ml.total(), len(ml))


# A store replaces an existing member directly only while the class has no
# special accessors; once a property is added to the class, stores go to it.
class Q:
    pass


q = Q()
q.v = 1
q.v = 2
print(q.v)
Q.v = property(lambda self: "getter", lambda self, value: print("setter", value))
q.v = 3
r = Q()
print(r.v)
r.v = 4
print(q.__dict__)
