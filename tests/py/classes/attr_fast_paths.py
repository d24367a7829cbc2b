# Attribute loads and stores on instances that the interpreter loop answers
# itself (a member found where it was last found) must agree with the full
# lookup in every case around them.
class P:
    kind = "class"

    def method(self):
        return "method"

    def __init__(self, a):
        self.a = a
        self.b = a * 2


p = P(1)
q = P(10)
for _ in range(3):
    p.a = p.a + 1
    q.b = q.b + p.a
print(p.a, p.b, q.a, q.b, p.kind, p.method())

# A member shadowing a method and a class attribute, then deleted.
p.method = lambda: "member"
p.kind = "member"
print(p.method(), p.kind, q.method(), q.kind)
del p.method
del p.kind
print(p.method(), p.kind)
try:
    del p.kind
except AttributeError as e:
    print("AttributeError", "kind" in str(e))

# Members added in another order on another instance of the same class.
r = P(5)
del r.a
r.c = 1
r.a = 7
print(r.a, r.b, r.c, sorted(r.__dict__.items()))
try:
    print(r.zz)
except AttributeError as e:
    print("AttributeError", "zz" in str(e))


# Stores through __setattr__ and a data descriptor go through them always.
class Logged:
    def __init__(self):
        object.__setattr__(self, "log", [])
        self.x = 1

    def __setattr__(self, name, value):
        self.log.append((name, value))
        object.__setattr__(self, name, value)


g = Logged()
for i in range(3):
    g.x = g.x + i
print(g.x, g.log)


class Prop:
    def __init__(self):
        self._v = 0

    @property
    def v(self):
        return self._v * 10

    @v.setter
    def v(self, value):
        self._v = value + 1


pr = Prop()
for i in range(3):
    pr.v = i
    print(pr.v, pr._v)


# __getattr__ only for what is missing; __class__ and bound methods.
class Fallback:
    def __init__(self):
        self.here = "here"

    def __getattr__(self, name):
        return "missing " + name


f = Fallback()
print(f.here, f.there, f.__class__.__name__)
m = f.__getattr__
print(m("x"))
f.here = "again"
print(f.here, f.__dict__)
