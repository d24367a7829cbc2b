# lambdas, functions as values, decorators
sq = lambda x: x * x
print(sq(7), (lambda: 5)(), (lambda a, b=3: a + b)(1))
print(sorted([3, -1, 2], key=lambda v: -v))
print(list(map(lambda x: x + 1, [1, 2, 3])))
print(list(filter(lambda x: x % 2, range(7))))

def deco(fn):
    def wrapper(*a, **k):
        return ("wrapped", fn(*a, **k))
    return wrapper

@deco
def add(a, b):
    return a + b
print(add(2, 3))

def tag(name):
    def d(fn):
        def w():
            return name + ":" + fn()
        return w
    return d

@tag("outer")
@tag("inner")
def hello():
    return "hi"
print(hello())

funcs = [sq, add, len]
print([callable(f) for f in funcs], callable(3))
def apply(f, *a):
    return f(*a)
print(apply(max, 3, 9, 2), apply(sq, 4))
def make_adders():
    return [lambda x, i=i: x + i for i in range(3)]
print([f(10) for f in make_adders()])
print((lambda *a, **k: (a, sorted(k)))(1, 2, x=3))
def named():
    pass
print(named.__name__, sq.__name__)
print(named() is None)
