# Calls with positional, keyword, * and ** arguments.
def f(a, b=2, *args, c=3, **kw):
    return (a, b, args, c, sorted(kw.items()))

print(f(1))
print(f(1, 5, 6, 7))
print(f(1, c=9, d=4))
print(f(*[1, 2, 3]))
print(f(*(x for x in range(6))))
print(f(0, *range(3), *"ab"))
print(f(**{'a': 10, 'b': 20}))
print(f(1, **{'k': 1}, z=2))
print(f(*range(2), c=0, **{'e': 5}))

class Mapping:
    def keys(self):
        return ['a', 'q']
    def __getitem__(self, k):
        return k * 2
print(f(**Mapping()))

def g(*args, **kw):
    return len(args), len(kw)
print(g(*range(100)))
print(g(*[], **{}))

class C:
    def m(self, *args, **kw):
        return (args, sorted(kw))
    @staticmethod
    def s(*args):
        return args
c = C()
print(c.m(*[1, 2], **{'x': 1}))
print(C.s(*range(3)))
m = c.m
print(m(9, y=2))
print(list(map(lambda *a: sum(a), [1, 2], [10, 20])))
