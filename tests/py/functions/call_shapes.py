# Calls of many functions of different frame shapes, interleaved, so that
# the shapes remembered for one function never serve another: each function
# must see exactly its own arguments and fresh (unbound) locals.

def make(n_args, n_locals):
    params = ", ".join("a%d" % i for i in range(n_args))
    body = ["def f(%s):" % params]
    body.append("    total = %s" % (" + ".join("a%d" % i for i in range(n_args)) or "0"))
    for i in range(n_locals):
        body.append("    if total < 0:")
        body.append("        l%d = %d" % (i, i))
    body.append("    try:")
    body.append("        return (total, l0)" if n_locals else "        return (total, None)")
    body.append("    except NameError:")
    body.append("        return (total, 'unbound')")
    g = {}
    exec("\n".join(body), g)
    return g["f"]

funcs = [(n, m, make(n, m)) for n in range(8) for m in range(0, 30, 3)]
for rnd in range(3):
    out = []
    for n, m, f in funcs:
        out.append(f(*range(rnd, rnd + n)))
    print(out[::7])

# Wrong argument counts still reach the full binder and fail there.
for n, m, f in funcs[::9]:
    try:
        f(*range(n + 1))
    except TypeError:
        print("too many", n)
    if n:
        try:
            f(*range(n - 1))
        except TypeError:
            print("too few", n)

# Functions whose calls are not simple, called between simple ones.
def defaults(a, b=2):
    return a + b
def kwonly(a, *, k=5):
    return a * k
def star(*args):
    return len(args)
def cell(a):
    def inner():
        return a
    return inner()
def simple(a, b):
    c = a - b
    return c
for i in range(3):
    print(defaults(i), defaults(i, i), kwonly(i), kwonly(i, k=i), star(), star(i, i), cell(i), simple(i, 1))
    print(defaults(b=i, a=1), simple(b=i, a=10))
