# Properties, static and class methods, descriptors and __set_name__.
class Temp:
    def __init__(self):
        self._c = 0
    @property
    def c(self):
        return self._c
    @c.setter
    def c(self, v):
        print("set", v)
        self._c = v
    @c.deleter
    def c(self):
        print("deleted")
        self._c = None
    @property
    def f(self):
        return self._c * 9 // 5 + 32
    @staticmethod
    def unit():
        return "celsius"
    @classmethod
    def make(cls, v):
        t = cls()
        t.c = v
        return t

t = Temp()
t.c = 100
print(t.c, t.f)
del t.c
print(t.c)
try:
    t.f = 5
except AttributeError as e:
    print("AttributeError")
print(Temp.unit(), t.unit(), Temp.make(5).c, type(Temp.make(1)).__name__)
class Hot(Temp):
    pass
h = Hot.make(7)
print(type(h).__name__, h.f)

class Desc:
    def __set_name__(self, owner, name):
        print("set_name", owner.__name__, name)
        self.name = name
    def __get__(self, obj, objtype):
        return "got " + self.name
    def __set__(self, obj, value):
        print("desc set", self.name, value)
class WithDesc:
    attr = Desc()
w = WithDesc()
print(w.attr)
w.attr = 3

class Attrs:
    def __init__(self):
        self.real = 1
    def __getattr__(self, name):
        return "dyn_" + name
print(Attrs().real, Attrs().missing)

class Logged:
    def __setattr__(self, name, value):
        print("setattr", name, value)
        object.__setattr__(self, name, value)
    def __delattr__(self, name):
        print("delattr", name)
        object.__delattr__(self, name)
lg = Logged()
lg.a = 5
print(lg.a)
del lg.a
print(hasattr(lg, "a"))

class Counter:
    count = 0
    @classmethod
    def inc(cls):
        cls.count += 1
        return cls.count
Counter.inc()
print(Counter.inc(), Counter().inc())
