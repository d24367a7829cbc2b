# generator expressions are lazy and single-pass
calls = []
def f(x):
    calls.append(x)
    return x * 2
g = (f(x) for x in range(4))
print(calls)
print(next(g), calls)
print(list(g), calls)
print(list(g))
it = (x for x in [1, 2, 3])
print(sum(it), sum(it))
nested = ((i, j) for i in range(3) for j in range(i))
print(list(nested))
print(sorted(x for x in {3, 1, 2}))
print(tuple(c for c in "hey" if c != "e"))
print(dict((k, k * k) for k in range(3)) == {0: 0, 1: 1, 2: 4})
def uses_outer(n):
    return list(x + n for x in range(3))
print(uses_outer(100))
print(type(x for x in []).__name__)
