# Special methods mapped onto operators, comparisons, length, truth and calls.
class V:
    def __init__(self, x, y):
        self.x, self.y = x, y
    def __add__(self, o):
        if isinstance(o, V):
            return V(self.x + o.x, self.y + o.y)
        return V(self.x + o, self.y + o)
    def __radd__(self, o):
        return V(o + self.x, o + self.y)
    def __sub__(self, o):
        return V(self.x - o.x, self.y - o.y)
    def __mul__(self, k):
        return V(self.x * k, self.y * k)
    def __neg__(self):
        return V(-self.x, -self.y)
    def __eq__(self, o):
        return isinstance(o, V) and self.x == o.x and self.y == o.y
    def __lt__(self, o):
        return (self.x, self.y) < (o.x, o.y)
    def __len__(self):
        return 2
    def __getitem__(self, i):
        return (self.x, self.y)[i]
    def __contains__(self, v):
        return v == self.x or v == self.y
    def __call__(self, k):
        return self.x * k
    def __repr__(self):
        return "V(%d, %d)" % (self.x, self.y)

a = V(1, 2)
b = V(3, 4)
print(a + b, a + 1, 10 + a, b - a, a * 3, -a)
print(a == V(1, 2), a != V(1, 2), a == b, a != b, a < b, b < a)
print(len(a), a[0], a[1], list(a), 2 in a, 5 in a)
print(a(7), bool(a), str(a), repr(a))
c = a
c += V(1, 1)
print(c, a)
print(sorted([V(2, 0), V(1, 5), V(1, 1)]))

class Acc:
    def __init__(self):
        self.items = []
    def __iadd__(self, x):
        self.items.append(x)
        return self
acc = Acc()
acc += 1
acc += 2
print(acc.items)

class Falsy:
    def __bool__(self):
        return False
class Sized:
    def __len__(self):
        return 0
class Plain:
    pass
print(bool(Falsy()), bool(Sized()), bool(Plain()), not Falsy())

class H:
    def __init__(self, v):
        self.v = v
    def __hash__(self):
        return self.v
    def __eq__(self, o):
        return self.v == o.v
print(hash(H(5)), len({H(1), H(1), H(2)}))
class EqOnly:
    def __eq__(self, o):
        return True
try:
    hash(EqOnly())
    print("hashable")
except TypeError:
    print("unhashable")
p = Plain()
print(hash(p) == hash(p), p == p, p != Plain())

class Box:
    def __init__(self):
        self.d = {}
    def __setitem__(self, k, v):
        self.d[k] = v
    def __getitem__(self, k):
        return self.d[k]
    def __delitem__(self, k):
        del self.d[k]
bx = Box()
bx["a"] = 1
print(bx["a"])
del bx["a"]
print(len(bx.d))
class NI:
    def __add__(self, o):
        return NotImplemented
    def __radd__(self, o):
        return "radd"
print(NI() + NI())
