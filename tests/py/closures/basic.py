# closures capture cells, not values
def outer():
    x = 1
    def inner():
        return x
    x = 2
    return inner
print(outer()())

def counter():
    n = 0
    def inc():
        nonlocal n
        n += 1
        return n
    return inc
c1 = counter()
c2 = counter()
print(c1(), c1(), c1(), c2())

def make_multipliers():
    return [lambda x: x * i for i in range(4)]
print([m(2) for m in make_multipliers()])

def make_multipliers2():
    def mk(i):
        return lambda x: x * i
    return [mk(i) for i in range(4)]
print([m(2) for m in make_multipliers2()])

def shared():
    v = []
    def add(x):
        v.append(x)
    def get():
        return v
    return add, get
add, get = shared()
add(1)
add(2)
print(get())

def param_captured(a, b=5):
    def f():
        return a + b
    a = a * 10
    return f
print(param_captured(1)(), param_captured(2, 1)())

def deep():
    a = "a"
    def mid():
        b = "b"
        def inner():
            return a + b
        return inner
    return mid()
print(deep()())

def writer():
    x = 0
    def set_(v):
        nonlocal x
        x = v
    def get_():
        return x
    return set_, get_
s, g = writer()
s(42)
print(g())
s("str")
print(g())

def unbound():
    def f():
        return y
    try:
        f()
    except NameError:
        print("NameError before assignment")
    y = 1
    return f()
print(unbound())

x = "global"
def reads_global():
    def f():
        return x
    return f()
print(reads_global())

def star_closure(*args, **kw):
    def f():
        return args, sorted(kw)
    return f
print(star_closure(1, 2, a=3)())

def closure_with_defaults(k):
    def f(a, b=k, *c, d=k, **e):
        return a, b, c, d, sorted(e)
    return f
print(closure_with_defaults(7)(1))
print(closure_with_defaults(7)(1, 2, 3, d=4, z=5))
def loop_cells():
    fs = []
    for i in range(3):
        def f(i=i):
            return i
        fs.append(f)
    return [f() for f in fs]
print(loop_cells())
def gen_closure(n):
    def g():
        for i in range(n):
            yield i * n
    return g
print(list(gen_closure(3)()))
