# class bodies, methods and the opcodes they use
class Base:
    count = 0
    def __init__(self, v):
        self.v = v
        Base.count += 1
    def get(self):
        return self.v
    @staticmethod
    def s(x):
        return x * 2
    @classmethod
    def c(cls):
        return cls.__name__
    @property
    def double(self):
        return self.v * 2
class Child(Base):
    def get(self):
        return ("child", super().get())
b = Base(1)
c = Child(2)
print(b.get(), c.get(), Base.count, Base.s(4), c.s(5), Child.c(), c.c(), c.double)
print(isinstance(c, Base), type(c).__name__, Child.__name__)
class WithSpecial:
    def __init__(self, items):
        self.items = items
    def __len__(self):
        return len(self.items)
    def __getitem__(self, i):
        return self.items[i]
    def __iter__(self):
        return iter(self.items)
    def __eq__(self, other):
        return self.items == other.items
    def __add__(self, other):
        return WithSpecial(self.items + other.items)
    def __contains__(self, x):
        return x in self.items
    def __call__(self, *a):
        return ("called", a)
w = WithSpecial([1, 2, 3])
print(len(w), w[1], list(w), w == WithSpecial([1, 2, 3]), (w + w).items, 2 in w, 7 in w, w(1, 2))
for item in w:
    print("iter", item)
class Ctx:
    def __enter__(self):
        return self
    def __exit__(self, *a):
        return False
with Ctx() as cx:
    print(type(cx).__name__)
def factory():
    class Local:
        def m(self):
            return "local"
    return Local
print(factory()().m())
class Deco:
    def __init__(self, fn):
        self.fn = fn
    def __call__(self, *a):
        return self.fn(*a) + 1
@Deco
def plus(x):
    return x
print(plus(1))
class Gen:
    def __iter__(self):
        yield 1
        yield 2
print(list(Gen()))
class Slots:
    def __init__(self):
        self.__dict__
print(hasattr(Slots, "__init__"))
