# Assignment targets like `a.m().x = v` load the method as an attribute and
# call it at once with no arguments; every kind of member must behave as if a
# bound method had been made and called.
class Box:
    pass


class Holder:
    made = 0

    def __init__(self):
        self.box = Box()
        self.calls = []
        self.plain = lambda: self.box  # a function stored on the instance: not bound

    def get(self):
        self.calls.append("get")
        return self.box

    def needs_arg(self, x):
        return self.box

    def fails(self):
        raise KeyError("inside")

    @staticmethod
    def static_box():
        Holder.made += 1
        return Holder.shared

    @classmethod
    def class_box(cls):
        return cls.shared

    @property
    def prop(self):
        return lambda: self.box


Holder.shared = Box()


class Child(Holder):
    def get(self):
        self.calls.append("child")
        return super().get()


h = Holder()
h.get().x = 1
h.get().x += 2
h.plain().y = 3
h.static_box().z = 4
h.class_box().w = 5
h.prop().v = 6
print(h.box.x, h.box.y, h.box.v, Holder.shared.z, Holder.shared.w, Holder.made, h.calls)

c = Child()
for i in range(3):
    c.get().n = i
print(c.box.n, c.calls)

for target, what in ((h, "needs_arg"), (h, "fails"), (Box(), "missing")):
    try:
        if what == "needs_arg":
            target.needs_arg().q = 1
        elif what == "fails":
            target.fails().q = 1
        else:
            target.missing().q = 1
    except Exception as e:
        print(what, type(e).__name__)


def outer(obj):
    try:
        obj.fails().q = 1
    except KeyError as e:
        return "caught " + e.args[0]
    finally:
        obj.calls.append("finally")


print(outer(h), h.calls[-1])

# A method replaced on the instance after it was called through the class.
h.get = lambda: Holder.shared
h.get().replaced = True
print(Holder.shared.replaced, h.calls.count("get"))

# The same pattern in a loop that changes the class member while it runs.
class Counter:
    def __init__(self):
        self.box = Box()
        self.box.k = 0

    def cell(self):
        return self.box


k = Counter()
for i in range(5):
    k.cell().k = getattr(k.cell(), "k", 0) + i
    if i == 2:
        Counter.cell = lambda self: Holder.shared
print(k.box.k, getattr(Holder.shared, "k", None))
