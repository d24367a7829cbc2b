# Subclassing built-in containers: list and dict.
class MyList(list):
    def total(self):
        return sum(self)
ml = MyList([1, 2, 3])
ml.append(4)
print(ml.total(), len(ml), ml[0], ml[-1], isinstance(ml, list), 3 in ml)
print(list(ml), [x * 2 for x in ml])
ml[0] = 10
print(ml.total())

class Stack(list):
    def __init__(self, name):
        super().__init__()
        self.name = name
    def push(self, v):
        self.append(v)
s = Stack("s")
s.push(1)
s.push(2)
print(s.name, len(s), s.pop(), len(s))

class Default(dict):
    def __init__(self, default):
        super().__init__()
        self.default = default
    def get2(self, k):
        return self[k] if k in self else self.default
dd = Default(0)
dd["a"] = 5
print(dd.get2("a"), dd.get2("b"), len(dd), isinstance(dd, dict))

