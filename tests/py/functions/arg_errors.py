# argument errors raise TypeError
def f(a, b=2, *, c, d=4, **kw):
    pass
def g(a, b):
    pass
def h(*, k):
    pass
def h3(a, b, c):
    pass

def check(fn, *args, **kw):
    try:
        fn(*args, **kw)
        print("no error")
    except TypeError:
        print("TypeError")

check(f, 1)
check(f, 1, 2, 3, c=0)
check(g, 1)
check(g, 1, a=2)
check(g, b=1)
check(h3, c=1)
check(g, 1, 2, z=3)
check(h)
check(g, 1, 2)
check(f, 1, c=2)
check(len)
check(len, [], [])
def one(x):
    return x
check(one, 1, 2)
check(one)
check(one, y=1)
