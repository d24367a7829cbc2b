# positional, default, keyword, *args, **kwargs and keyword-only parameters
def f(a, b=2, *, c, d=4, **kw):
    return (a, b, c, d, sorted(kw.items()))
print(f(1, c=3))
print(f(1, 5, c=3, d=7, z=9))
print(f(c=1, a=0))

def g(a, b):
    return a - b
print(g(5, 3), g(b=5, a=3), g(5, b=1))

def h(*args):
    return args
print(h(), h(1), h(1, 2, 3))

def k(a, *args, b, **kw):
    return a, args, b, sorted(kw)
print(k(1, 2, 3, b=4, x=5, y=6))
print(k(1, b=0))

def defaults(x, y=[], z=None):
    y.append(x)
    return y, z
print(defaults(1))
print(defaults(2))
print(defaults(3, [0], z="z"))

def kwonly(*, k):
    return k
print(kwonly(k=42))

def varkw(**kw):
    return sorted(kw.items())
print(varkw(), varkw(a=1, b=2))

def many(a, b, c, d, e, f, g, h):
    return a + b + c + d + e + f + g + h
print(many(1, 2, 3, 4, 5, 6, 7, 8))
print(many(*range(8)))
args = (1, 2)
kw = {"d": 4, "c": 3}
def four(a, b, c, d):
    return [a, b, c, d]
print(four(*args, **kw))
print(four(1, *[2, 3], d=9))
print(four(*(x for x in "abcd")))
print(h(*[], *[1], *(2, 3)))
print(varkw(**{"q": 1}, r=2))
def pos_default(a, b=10, c=20):
    return a + b + c
print(pos_default(1), pos_default(1, 2), pos_default(1, c=0), pos_default(1, 2, 3))
