# super() without and with arguments, __init__ chains, __new__.
class A:
    def __init__(self, v):
        print("A.__init__", v)
        self.v = v
    def who(self):
        return "A"
    @classmethod
    def cm(cls):
        return "A.cm " + cls.__name__
class B(A):
    def __init__(self, v):
        print("B.__init__")
        super().__init__(v * 2)
    def who(self):
        return "B>" + super().who()
class C(B):
    def who(self):
        return "C>" + super(C, self).who()
    @classmethod
    def cm(cls):
        return "C " + super().cm()
c = C(5)
print(c.v, c.who(), C.cm())
print(super(B, c).who())

class P:
    def hello(self):
        return "P"
class Q:
    def hello(self):
        return "Q"
    def only_q(self):
        return "only q"
class R(P, Q):
    def hello(self):
        return "R>" + super().hello()
    def q(self):
        return super().only_q()
print(R().hello(), R().q())

class Plain:
    def __init__(self):
        super().__init__()
        print("plain ok")
Plain()

class Single:
    _inst = None
    def __new__(cls):
        if cls._inst is None:
            cls._inst = super().__new__(cls)
        return cls._inst
    def __init__(self):
        print("init Single")
print(Single() is Single())

class Other:
    def __new__(cls, x):
        return x * 2
    def __init__(self, x):
        print("never")
print(Other(21))

class BadInit:
    def __init__(self):
        return 1
try:
    BadInit()
except TypeError as e:
    print("TypeError:", e)
try:
    super(A, 5)
except TypeError:
    print("TypeError super")
try:
    super(5, A)
except TypeError as e:
    print("TypeError:", e)
